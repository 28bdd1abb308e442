// Intel HEX memory image files: the record reader that fills the `ImageBuffer` and the writer
// that turns ranges of it into data records. Each byte of the image sits at the buffer offset
// equal to its device address.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/memory_images.h"

namespace tvm {

using ImageSpan = std::span<uint8_t, kImageBufferSize>;
using ConstImageSpan = std::span<const uint8_t, kImageBufferSize>;

enum class HexReadResult {
  kRead,        // every record read was good, and there was at least one data record
  kFailed,      // a bad record, no data record at all (or the file dialog was cancelled)
  kNoFile,      // there is no such file ("Нет файла")
  kNotAFile,    // the name is a folder or a device, not a regular file
  kUnreadable,  // the file is there but cannot be read (no permission, an I/O error)
};

// The value of one hex digit as the reader takes it: c - 55 from "A" on, else c - 48. Only
// "0".."9" and "A".."F" give their value; a lower-case letter gives 32 more than it should.
// The parser therefore refuses any other character inside a record (lower-case digits could
// still pass a checksum with wrong values).
int HexDigitValue(char c);

// The record parser over the characters of a file opened as text: a CR LF pair is one line end,
// a Ctrl-Z or a character with code 255 ends the file. Data records land in `image` at their
// address (segment and linear extended addresses applied; under the linear address 0x00F0 at
// the address mod 1024); data outside the image is dropped, and nothing is ever written outside
// it. Addresses the text does not cover keep their contents. Returns false when a record has a
// wrong checksum or a character other than an upper-case hex digit, or is of a kind the reader
// does not know (a type above 05, an address record of the wrong length: 02 and 04 carry two
// bytes, 03 and 05 four): reading stops there and the image keeps the records before that one;
// also false when the text held no data record.
bool ParseHexRecords(std::span<const uint8_t> text, ImageSpan image);

// The longest file ReadHexFile reads: the whole image as records takes under a megabyte, so a
// longer file is not a memory image (a gigabyte of zeros would otherwise be scanned to its end).
inline constexpr int64_t kMaxHexFileBytes = 64ll << 20;

// Reads the file `fileName` into `image` with ParseHexRecords; a file longer than
// kMaxHexFileBytes is kUnreadable with EFBIG. Shows nothing: the caller shows
// "Нет файла" for kNoFile, and the cause for kNotAFile and kUnreadable; `error` (when given)
// receives the errno of the failure (EISDIR for a folder).
HexReadResult ReadHexFile(const std::string& fileName, ImageSpan image, int* error = nullptr);

// Appends the range [start, end) of `image` as data records of 16 bytes (the last one shorter):
// ":", count, address high and low byte, "00", the data and the checksum as upper-case hex
// pairs, then CR LF. No extended address and no end-of-file record. Offsets outside the image
// are clipped to it.
void WriteHexRecords(std::string& out, ConstImageSpan image, int32_t start, int32_t end);

}  // namespace tvm
