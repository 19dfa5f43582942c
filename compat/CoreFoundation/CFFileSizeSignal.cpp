// Ignoring SIGXFSZ where nobody has chosen otherwise.
#include <CoreFoundation/CFFileSizeSignal.h>

#include <csignal>

// Reads the present disposition of SIGXFSZ and installs SIG_IGN only over the default.
void CFFileIgnoreSizeLimitSignal() {
  struct sigaction current {};
  if (sigaction(SIGXFSZ, nullptr, &current) != 0)
    return;
  // With SA_SIGINFO the handler is in sa_sigaction, which may share storage with sa_handler, so
  // the flag is tested first.
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)
    return;
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  sigaction(SIGXFSZ, &ignored, nullptr);
}
