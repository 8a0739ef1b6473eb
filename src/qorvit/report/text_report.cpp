#include "qorvit/report/text_report.h"

#include <algorithm>
#include <cstdio>

#include "qorvit/report/outcome_text.h"

namespace qorvit {

std::string dumpLine(const HitView& hit) {
  std::string line;
  line.reserve(hit.dump.size() * 3 + 24);
  // At least 8 digits: the same text below 4 GiB, more digits beyond.
  char digits[24];
  std::snprintf(digits, sizeof digits, "%08llX: ", static_cast<unsigned long long>(hit.dumpStart));
  line += digits;
  for (std::size_t i = 0; i < hit.dump.size(); ++i) {
    const int64_t offset = hit.dumpStart + static_cast<int64_t>(i);
    if (offset == hit.offset || offset == hit.offset + hit.length) line += " - ";
    std::snprintf(digits, sizeof digits, "%02X ", hit.dump[i]);
    line += digits;
  }
  return line;
}

std::string replacementLine(const std::string& bytes) {
  std::string line = "=> ";
  char digits[4];
  for (char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", static_cast<uint8_t>(byte));
    line += digits;
  }
  return line;
}

platform::MixedText reportLine(const FileOutcome& outcome) {
  if (outcome.kind != FileOutcome::Kind::kSearched) return platform::MixedText(noteOf(outcome));
  std::string counted = " " + std::to_string(outcome.hits) + " Treffer";
  if (outcome.maxReachedAt) {
    counted += ", max Trefferzahl bei pos " + std::to_string(*outcome.maxReachedAt) + " erreicht";
  }
  platform::MixedText line(counted);
  switch (outcome.copy) {
    case FileOutcome::Copy::kNone:
      break;
    case FileOutcome::Copy::kFailed:
      line.text(noteOf(outcome));
      break;
    case FileOutcome::Copy::kWritten:
      line.text(" geschrieben zu ").bytes(outcome.shownOutputName);
      break;
    case FileOutcome::Copy::kWouldWrite:
      line.text(" w\xFCrde geschrieben zu ").bytes(outcome.shownOutputName);
      break;
  }
  // At the end of the line, where the count and the name stay where a reader looks.
  if (outcome.otherNames == 1) {
    line.text(" (1 weiterer Name beh\xE4lt den alten Inhalt)");
  } else if (outcome.otherNames > 1) {
    line.text(" (" + std::to_string(outcome.otherNames) +
              " weitere Namen behalten den alten Inhalt)");
  }
  return line;
}

int columnAfter(const std::string& text, platform::TerminalEncoding encoding) {
  const bool utf8 = encoding == platform::TerminalEncoding::Utf8;
  int column = 0;
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte == '\n' || byte == '\r') {
      column = 0;
    } else if (byte == '\t') {
      column = (column / 8 + 1) * 8;
    } else if (byte == '\b') {
      if (column > 0) --column;
    } else if (byte < 0x20 || byte == 0x7F) {
      // other control bytes move nothing
    } else if (utf8 && byte >= 0x80) {
      // A continuation byte adds nothing; a lead byte of three or four may be a wide one.
      if (byte >= 0xE1) {
        column += 2;
      } else if (byte >= 0xC0) {
        column += 1;
      }
    } else {
      ++column;
    }
  }
  return column;
}

TextPrinter::~TextPrinter() {
  if (!watching_) return;
  try {
    progress_->end();
  } catch (...) {
    // The console failed: the run's own ending reports that.
  }
}

int TextPrinter::columns() { return std::max(console_.terminalColumns(), 1); }

void TextPrinter::begin(const std::string& /*fullName*/, const std::string& shownName) {
  shownName_ = shownName;
  shown_ = !settings_.hitsOnly;
  pendingLineEnds_ = 0;
  if (shown_) console_.write(shownName_);
  column_ = columnAfter(shownName_, console_.encoding());
  // The probe of -Section comes on the line after the name.
  if (settings_.sectionGiven) endLine();
}

void TextPrinter::endLine() {
  if (shown_) {
    console_.endLine();
  } else {
    ++pendingLineEnds_;
  }
  column_ = 0;
}

void TextPrinter::show() {
  if (shown_) return;
  shown_ = true;
  console_.write(shownName_);
  for (; pendingLineEnds_ > 0; --pendingLineEnds_) console_.endLine();
  if (sample_) startWatch();
}

void TextPrinter::searchStarts(int64_t fileSize) {
  // On a terminal the name stands on the screen while a big file is searched; a small
  // one's name goes out with its report, in one write. Elsewhere nobody watches: the
  // name waits in its batch.
  if (shown_ && fileSize >= kNameShownFirstFrom && console_.outputIsTerminal()) console_.flush();
  if (settings_.verbose) endLine();
}

void TextPrinter::watch(ProgressLine& line, std::function<ProgressSample()> sample) {
  progress_ = &line;
  sample_ = std::move(sample);
  // A name that waits (--hits-only) gets its progress once it is shown.
  if (shown_) startWatch();
}

void TextPrinter::startWatch() {
  progress_->watch(sample_, columns() - column_ % columns());
  watching_ = true;
}

void TextPrinter::hit(const HitView& hit) {
  show();
  if (!settings_.verbose) return;
  const auto writeLines = [&] {
    console_.write(dumpLine(hit));  // digits only
    console_.endLine();
    if (hit.replacement) {
      console_.write(replacementLine(*hit.replacement));
      console_.endLine();
    }
  };
  if (watching_) {
    progress_->write(writeLines, columns());
  } else {
    writeLines();
  }
  column_ = 0;
}

void TextPrinter::end(const FileOutcome& outcome) {
  if (watching_) {
    watching_ = false;
    progress_->end();
  }
  sample_ = nullptr;  // the work is done: a name shown now gets no progress
  if (!shown_ && !shownWithHitsOnly(outcome)) return;
  show();
  console_.write(reportLine(outcome));
  console_.endLine();
}

}  // namespace qorvit
