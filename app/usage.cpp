/*
 * Supplies the two texts the program can print instead of running: the usage and the version line.
 * InformationRequested decides from the whole argument list whether either is wanted and returns
 * the text ready to print. UsageText and VersionLine can also be called on their own. VersionLine
 * builds its line from the title and version constants, while the usage is fixed text with nothing
 * filled in at run time.
 */
#include "app/usage.h"

#include "config/version.h"

namespace tavrinel {

// Matching is exact and case-sensitive on the single argument, so "--Help", "-h" or "--help " with
// a trailing blank give nothing.
std::optional<std::string> InformationRequested(const std::vector<std::string>& arguments) {
    // An empty list, or two or more arguments, is never an information request: "--help /p:x.rvd"
    // returns nothing, so a help switch mixed with run switches is not taken as help.
    if (arguments.size() != 1)
        return std::nullopt;
    if (arguments[0] == "--help")
        return UsageText();
    // VersionLine has no line end of its own; one is added here so the result prints as a whole
    // line, as the usage text does, which already ends in a newline.
    if (arguments[0] == "--version")
        return VersionLine() + "\n";
    // One argument that is neither switch, such as "/p:x.rvd", is an ordinary command line.
    return std::nullopt;
}

std::string VersionLine() {
    // The title and the version are joined with a single blank. It is always the plain title,
    // never the automatic variant's title that WindowControls picks from the startup
    // configuration, because no configuration is read here.
    return std::string(kApplicationTitle) + " " + VersionText();
}

std::string UsageText() {
    // This is a raw string literal, so the double quotes in /p:"..." and the blank-padded columns
    // are kept byte for byte. It starts right after the opening delimiter and ends with a line
    // break before the closing one, so there is no leading blank line and the text ends in a
    // newline. The columns line up only through the spaces written here, so edit them with spaces,
    // not tabs.
    return R"(Usage: tavrinel-ostra                  the window, for the operator
       tavrinel-ostra /p:FILE /c:N [/v:0] [/noverify]
                                      one unattended run, for a line controller
       tavrinel-ostra --gang [/p:FILE /c:N,N,... [/v:0] [/noverify]]
                                      a rack: the gang window, or every line
                                      of /c: unattended at once
       tavrinel-ostra --check-ports    what keeps each COM port from working
       tavrinel-ostra --export-runs [--since DATE] [--format csv|jsonl]
                                      the run records, to standard output
       tavrinel-ostra --help | --version

An unattended run identifies the box on COM port N, checks FILE against it,
programs and verifies it as the Program button does, appends one line to
result.txt and exits. It writes no settings.

  /p:FILE     the parameter file: .rvd (FenraS-FenraB), .kpt (FenraK),
              .wzo (FenraSP-Olvin) or .hxq (TMS-TMB); put a path with blanks
              in double quotes: /p:"/data/unit 7.rvd"
  /c:N        the COM port of the box, 1 to 15
  /v:0        do not check the file's compatibility trailer against the
              controller version (any other /v: value, or none, checks it)
  /noverify   program without reading the box back

A switch counts at the start of the command line or after a blank; a switch
given twice has its values joined.

--gang with switches runs every COM port of /c: (1,2,3) at once, each line as
the single run with its own /c: would; each appends its own result line with
its port in front of the message ("COM2: Success"). Exit code 0 only when
every line ended with "Success" (or "Finished"), 100 otherwise.

Exit codes:
  0     the run ended with "Success" (or "Finished" in parallel programming mode)
  100   anything else: the message is the last field of the result line;
        also a run whose result line or run record could not be written

Message boxes of an unattended run do not wait: their text goes to standard
error. The lot-data and unlock-password dialogs are still shown.

Files:
  result.txt          program directory: "date; time; message" per run
  Version.ini         program directory: the variant of the tool
  Settings.ini        program directory: the operator password (production mode)
  VerifyErrorLog.txt  working directory: the last failed verification
  RunRecords.sqlite   program directory: one record per Program or Verify run
  Tavrinel-Ostra.ini  $XDG_CONFIG_HOME/Tavrinel-Ostra/ (default ~/.config):
                      window, recent files, COM port; section [Ports]

Environment:
  TAVRINEL_HOME       the program directory (default: the program's own;
                      /var/lib/tavrinel-ostra for the installed program)
  QT_QPA_PLATFORM     "offscreen" runs without a display

COM ports map to devices in section [Ports] of Tavrinel-Ostra.ini:
  [Ports]
  COM3=/dev/ttyUSB0
A COM port without an entry is /dev/ttyS<N-1> (COM1 = /dev/ttyS0).

--check-ports shows for every configured port (a [Ports] entry, and the
window's port) the device, whether it is there, is a serial device, may be
opened by this user (if not: the group that would let it), is held by another
process (its PID and command), and a USB adapter's latency timer; the ports
nobody configured in one line. Exit code 0 when every configured port is
usable, 1 otherwise. When the port of a run does not open, the cause and its fix go
to standard error (unattended) or the status bar's tooltip (window).

Version.ini, section [SETTINGS], LinkTiming=Fast switches the fast link on:
each reply is taken as soon as it has come whole and checks out, instead of
after the fixed 40 or 50 ms pause, which stays the longest wait; after a
restart the box is waited for until it answers again, at most the 2 s pause.
Parallel programming keeps its pauses; frames, retries, checks and results
are the same. The status bar shows "Fast link". LinkTiming=Spec, or no key,
keeps the fixed pauses: stay with it for a box not known to answer in one
piece, a line through converters that hold bytes back, and while bringing up
a station or looking into a problem. With the fast link a USB adapter's latency timer is
set to 1 ms when it may be; otherwise standard error says how to set it.

--export-runs writes the run records of the program directory, oldest first,
as CSV (the default) or JSON Lines, and exits 0, or 1 when they cannot be
read to the end (a damaged archive) or written (a full disk); its options may
stand in any order. --since takes a
date or a date and time in UTC (2026-12-01, 2026-12-01T06:00). A CSV text
cell that a spreadsheet would evaluate (=, +, -, @ first) starts with an
apostrophe. With RunDatabase in section [SETTINGS] of Version.ini (a
PostgreSQL connection string; the password belongs in ~/.pgpass) every
record also goes to the plant database, in the background; an unattended run
waits up to 2 s for its own record to get there before it exits.

Several stations may run at once, one process per port, sharing one program
directory: each result line is appended whole.
)";
}

} // namespace tavrinel
