// The usage text: 20 lines, the program's own Windows-1252 bytes, and the lines that
// --help adds.
#include "qorvit/cli/usage.h"

#include "platform/console.h"

namespace qorvit {

// writeUsage hands every entry on without a check, so the size must equal the number of lines: a
// larger one would leave null pointers at the end. Backslashes are doubled for the compiler, so
// "\\xx" is shown as "\xx".
const char* const kUsageLines[20] = {
    "**** Qorvit V 1.4/Mirelo jun 06 **** ",
    "Qorvit Pfad /O=xxx /N=yyy ....",
    " /O: old String",
    " /N: new String",
    "     \\xx in String steht fuer Hexzahl, \\\\ fuer \\, \\?? fuer wildcard",
    "     \\+b\\xx addiert byte xx, \\+w\\xx\\yy addiert word yyxx, \\+l\\... longword ",
    " /I  Ignoriert Gross/Kleinschrift",
    " /S  durchstoebert auch Unterverzeichnisse",
    " /S:xxxx : akzeptiert nur solche mit xxxx im Pfad",
    " /S:#xxxx : akzeptiert nur solche ohne xxxx im Pfad",
    " /P: patcht Originaldatei, sonst erzeugt neue Datei mit .$$$ ",
    " /E:xxx  ... oder mit dieser vor Fileext eingefuegten Extension",
    " /E:=xxx  ersetzt Extension mit xxx, /E=+xxx fuegt an ",
    " /J: interpretiert ? als Joker",
    " /J:x  benutzt Zeichen x als Joker",
    " /M:xxx maximal xxx Ersetzungen pro Datei durchfuehren",
    " /Section:xxxx  durchsucht nur Section xxxx (nur PE)",
    " /ASCII /ANSI /UNICODE :Kodierung (Default:ANSI), ASCII=CP409",
    " /V: Verbose = Fundstelle[n] anzeigen",
    " /W: Warte auf Taste",
};

// The 64 is plain text and must be changed together with kMostThreads. "\xDF" is the Windows-1252
// sharp s; the colon after it ends the escape, whereas a hexadecimal digit there would be read as
// part of it.
const char* const kHelpLines[6] = {
    " --threads=n  sucht mit n Threads (Default: alle CPUs, max 64)",
    " --dry-run    Probelauf: zeigt alles, schreibt nichts (mit -V die neuen Bytes)",
    " --json       JSON Lines statt der Zeilen: ein Objekt je Datei, dann die Summe",
    " --hits-only  nur Dateien mit Treffern oder mit Fehlern",
    " --summary    zum Schlu\xDF: Summe der Treffer und Dateien",
    " --quiet      keine Ausgabe, nur der Exit-Code",
};

// Writes the 20 lines in either case and the 6 long options only with help set, so a usage fault
// shows the shorter text.
void writeUsage(platform::Console& console, bool help) {
  for (const char* line : kUsageLines) {
    console.writeText(line);
    console.endLine();
  }
  if (!help) return;
  for (const char* line : kHelpLines) {
    console.writeText(line);
    console.endLine();
  }
}

}  // namespace qorvit
