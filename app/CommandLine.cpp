// Command-line parsing with Qt's parser, over a core application that needs no display.
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "app/PortsListing.h"

namespace {

// Answers a command line on the terminal, using a short-lived core application for the parsing.
// AnswerCommandLine rejects bad input first, through Refuse, which writes to stderr and yields
// code 2. It then tests help, version and ports in that order, and the first one set decides the
// answer. An empty result tells the caller to go on to the window.
constexpr int kUsageError = 2;

void Print(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
  std::fflush(stream);
}

int Refuse(const QString& program, const QString& message) {
  // The two-argument arg() fills both places in one pass, so a "%1" typed by the user and quoted
  // in message stays as it is.
  Print(stderr,
        QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(program, message));
  return kUsageError;
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, char** argv) {
  if (argc <= 1) return std::nullopt;
  QCoreApplication::setApplicationName(QStringLiteral("trellan"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TRELLAN_VERSION));
  // Lives only until this function returns, since Qt allows one application object at a time and
  // the window needs its own.
  QCoreApplication core(argc, argv);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Serial-port terminal: opens COM1-COM16 with chosen line settings, shows "
                     "what arrives as GBK text, hexadecimal or decimal, and sends typed text or "
                     "a file. Without options it opens its window."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and exit."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Show the version and exit."));
  const QCommandLineOption ports(
      QStringLiteral("ports"),
      QStringLiteral("List the COM numbers with the device behind each (port table or default), "
                     "whether it is present and whether another program holds it, and exit."));
  parser.addOption(help);
  parser.addOption(version);
  parser.addOption(ports);

  const QString program = QStringLiteral("trellan");
  // parse() reports errors through its result, where process() would print and exit by itself.
  if (!parser.parse(QCoreApplication::arguments())) return Refuse(program, parser.errorText());
  // "trellan COM3" ends here with code 2, even when --help is also given.
  if (!parser.positionalArguments().isEmpty()) {
    return Refuse(
        program,
        QStringLiteral("unexpected argument '%1'.").arg(parser.positionalArguments().first()));
  }
  if (parser.isSet(help)) {
    Print(stdout, parser.helpText());
    return 0;
  }
  if (parser.isSet(version)) {
    Print(stdout, QStringLiteral("trellan %1\n").arg(QCoreApplication::applicationVersion()));
    return 0;
  }
  if (parser.isSet(ports)) {
    Print(stdout, QString::fromStdString(PortsListing()));
    return 0;
  }
  return std::nullopt;  // only "--": start as without arguments
}
