/*
 * Answers --help and --version with finished text, and leaves printing and exiting to the caller.
 * The help is a raw string, so its line breaks and column spacing reach the reader exactly as
 * typed. Arguments are compared whole and by exact case: "--help" matches, "-h" or "--help=all"
 * does not.
 */
#include "app/modes/CommandLineHelp.h"

#include "platform/BuildInfo.h"

namespace {

// The README's "Command-line modes", briefly; a test holds the two to the
// same flags.
const char* const help = R"(Usage: vantrel [MODE] [OPTION]...

Without a mode, starts the tray application; only one copy runs per user.
A mode replaces that start; when several are given, the first below decides.
Qt's own options (such as -display :1) work as usual; any other argument is
ignored.

Modes:
  --smart-capture-live-verify      checks Smart Capture on the test image in
                                   the editor: an exact crop, then Reset Crop
  --smart-capture-target-verify NAME
                                   the same on the front window of the running
                                   application NAME
  --smart-capture-check            Smart Capture on the live test screen, over
                                   settings of its own; stays up
  --paste-back-check               rehearses Capture and paste into
                                   build/vantrel-paste-composer; stays up
  --self-capture-verify            checks the real active-window and area
                                   captures
  --analytics-verify               sends validation events to the build's
                                   analytics service
  --reporting-verify               files a synthetic report through the
                                   build's reporting relay
  --self-test                      runs the built-in checks
  --feedback-preview               shows the capture confirmation preview;
                                   stays up
  --ui-preview                     opens the editor with the test image, over
                                   settings of its own; stays up. With it:
      --light, --dark              the appearance (with both, dark)
      --settings-preview           also shows Settings
      --copy-failure-preview       a capture whose clipboard copy was refused
      --area-preview               an area selection over two test images;
                                   with --guides-preview the guides stay fixed
      --privacy-preview            shows Settings → Privacy

Options:
  --metrics PATH                   writes the run's timing log to PATH
  --reporting-check-directory DIR  where --reporting-verify keeps its state
  --help                           prints this help and exits
  --version                        prints the version and exits

A check prints its lines and exits with status 0; a failure writes one line
on standard error and exits with status 1. The README's "Command-line modes"
says more.
)";

} // namespace

// The place of an option does not matter, nor what stands before it: in "--metrics --help" the
// second word still counts as a request for help, not as a path. An empty list leaves no options
// and so gives no answer.
std::optional<QString> commandLineAnswer(const QStringList& arguments) {
    // The program's own name comes first and is no option.
    const QStringList options = arguments.mid(1);
    // Tested first, so help wins when both options are given. The text holds an arrow outside
    // ASCII, hence the UTF-8 conversion.
    if (options.contains(QStringLiteral("--help"))) return QString::fromUtf8(help);
    // The answer carries its own line end, as the help text does, so both can be printed
    // unchanged.
    if (options.contains(QStringLiteral("--version")))
        return QStringLiteral("Vantrel %1 (build %2)\n").arg(BuildInfo::version(), BuildInfo::buildNumber());
    // No value, rather than an empty string, tells the caller that neither option was given.
    return std::nullopt;
}
