// Section names longer than 8 characters, which linkers keep in the COFF string table.
#pragma once

#include <optional>
#include <string>

#include "exe/exe_probe.h"
#include "exe/pe_sections.h"

namespace exe {

/// The long name of a section whose 8 name bytes are "/" and a decimal offset (zero bytes
/// after it): the zero-terminated text at that offset of the COFF string table, which
/// follows the symbol table (PointerToSymbolTable + NumberOfSymbols x 18) and begins with
/// its own size in 4 bytes. Nothing when the header has no such name, the file has no
/// string table, or the offset or the text's end lie outside the table or the file.
/// Reads through probeFile, so it belongs right after a probe that gave 0 and PE.
[[nodiscard]] std::optional<std::string> ExeLongSectionName(ExeAnalysis& analysis,
                                                            const TPESectionHeader& header);

}  // namespace exe
