// DOS-style file names and files on Linux.
//
// Names in DOS form ("TLVN.CFG", "C:\BBS\", "\", "dorinfo1.def") resolve to
// Linux paths: "\" separates directories like "/", a leading drive letter is
// ignored, and each component that does not exist exactly as written matches
// an existing entry that differs only in letter case. A name that does not
// exist resolves to the spelling given (so a new file takes the name as the
// door spells it). Failures of the file operations below raise the DOS
// run-time errors of halt.h.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/safe_files.h"
#include "platform/text_types.h"

namespace tv {

// The Linux path for a DOS-form name.
std::string ResolveDosPath(std::string_view dosName);
// The same, and the lstat() of the path when the look-up found it with one
// (`entry` is left empty when it did not).
std::string ResolveDosPath(std::string_view dosName, std::optional<struct stat>& entry);

// True when a directory search for the name (wildcards * and ? allowed in
// the last component, compared without regard to letter case) finds an
// entry of any type.
bool DosFileExists(std::string_view dosPattern);

// The Linux path of the first entry DosFileExists finds, if any; for a name
// without wildcards, the path ResolveDosPath gives.
std::optional<std::string> DosFindFirst(std::string_view dosPattern);
// The same, and the entry's lstat() as for ResolveDosPath.
std::optional<std::string> DosFindFirst(std::string_view dosPattern,
                                        std::optional<struct stat>& entry);

// The Linux path of the first ordinary file matching the pattern, if any.
std::optional<std::string> DosFindFirstFile(std::string_view dosPattern);

// Change directory / current directory, for CheckDirectory. Return false on failure.
bool DosChangeDir(std::string_view dosDir);
std::optional<std::string> DosCurrentDir();

// Reads a DOS text file line by line. Lines end with CR LF or a bare LF
// (a lone CR inside a line is kept). Each line is cut to `maxLine`
// characters; the rest of an overlong line is skipped. With stopAtCtrlZ a
// Ctrl-Z byte ends the file.
class TextReader {
  public:
    // Opens the file; returns nullopt when it cannot be opened (errno set).
    // With regularOnly the open never waits (a FIFO of that name cannot
    // stop the program) and anything but a regular file is refused.
    // `bufferBytes` above the usual 4096 reads a regular file in blocks of
    // up to that size (as far as its length needs).
    static std::optional<TextReader> Open(std::string_view dosName, bool stopAtCtrlZ = false,
                                          bool regularOnly = false, std::size_t bufferBytes = 4096);
    // Reads the lines of bytes already in memory (a kept copy of the file
    // at `path`).
    static TextReader FromBytes(std::shared_ptr<const std::string> bytes, std::string path,
                                bool stopAtCtrlZ = false);
    // The same for a Linux path already resolved (ResolveDosPath, DosFindFirst).
    static std::optional<TextReader> OpenPath(const std::string& path, bool stopAtCtrlZ = false,
                                              bool regularOnly = false,
                                              std::size_t bufferBytes = 4096);
    TextReader(TextReader&&) noexcept;
    TextReader& operator=(TextReader&&) noexcept;
    ~TextReader();
    // Reads the next line into `line`; false at the end of the file. A read
    // error raises run-time error 100.
    bool ReadLine(Text& line, std::size_t maxLine = kMaxText);
    bool AtEof();
    const std::string& Path() const { return path_; }

  private:
    TextReader() = default;
    bool Fill();
    int fd_ = -1;
    std::string path_;
    bool stopAtCtrlZ_ = false;
    bool eof_ = false;
    const char* Data() const { return bytes_ ? bytes_->data() : buf_.data(); }
    std::vector<char> buf_;
    std::shared_ptr<const std::string> bytes_;  // the lines' bytes, when read from memory
    std::size_t pos_ = 0, len_ = 0;
};

// Reads a whole file's bytes; nullopt when it cannot be opened.
std::optional<std::string> ReadWholeFile(std::string_view dosName);

// Writes `content` to the file by a temporary file in the same directory,
// flushed and renamed over the old one; the old file's permissions are kept.
// Returns false (errno set) on failure; nothing half-written is left.
bool ReplaceFileAtomically(std::string_view dosName, std::string_view content);

// Appends `content` with one write (O_APPEND), creating the file when
// absent. As a DOS append does, a Ctrl-Z that ends the file is removed
// first, so the new content takes its place and a DOS reader sees it.
// Returns false (errno set) on failure.
bool AppendToFile(std::string_view dosName, std::string_view content);

// Appends one record line to a file of whole lines, creating the file (with
// `header` as its first line) when it is absent or empty. The caller holds
// the file's lock. The line goes out in one write: a program killed at any
// point leaves the line whole or absent, and a write that stops part-way
// (a full disk) is cut off again. A file that does not end with a line end
// (a writer killed inside its write, or an edit) gets one first, so the new
// line always stands on a line of its own. Returns false (errno set) on
// failure.
bool AppendWholeLine(std::string_view dosName, std::string_view header, std::string_view line);

// A file written in place whose bytes are on their way to the disk: the
// write-out was started when the file was written, and Finish() waits for
// it. Several files written one after the other thus go to the disk
// together, and each is then waited for. One left unfinished is waited for
// when it goes out of scope (a failure then goes unreported).
class PendingFlush {
  public:
    PendingFlush() = default;
    PendingFlush(PendingFlush&&) = default;
    // The flush this one held is waited for first.
    PendingFlush& operator=(PendingFlush&& other) noexcept;
    ~PendingFlush();
    // Starts writing out the file held open by `fd` and keeps it.
    explicit PendingFlush(UniqueFd fd);
    // Waits until the bytes written are on the disk, with what is needed to
    // read them back (a new length; not the file's times), and closes the
    // file. False (errno set) when the disk refused them; true when nothing
    // was pending.
    bool Finish();

  private:
    UniqueFd fd_;
};

// Rewrites an existing file in place, keeping its identity (inode, hard
// links, permissions, descriptors others hold): `content` goes over the file
// from offset 0 in one write and the file is then cut to its length. When
// the write fails part-way the old bytes are put back. Returns false (errno
// set) on failure; a missing file is not created. The bytes are on the disk
// when it returns, or with `later`, once later->Finish() has returned true.
bool RewriteInPlace(std::string_view dosName, std::string_view content,
                    PendingFlush* later = nullptr);

// Writes `content` over an existing file at `offset` with one positioned
// write, leaving the rest of the file as it is. Returns false (errno set)
// on failure; a missing file is not created. `later` as for RewriteInPlace.
bool WriteInPlaceAt(std::string_view dosName, std::size_t offset, std::string_view content,
                    PendingFlush* later = nullptr);

// Tests: a hook asked before each file write of this layer (and each lock
// taken in file_lock). `op` is "open", "write", "rename" or "lock", `path`
// the Linux path. A non-zero result makes the operation fail with that
// errno value. An empty hook (the default) lets everything through.
using FileFaultHook = int (*)(const char* op, const std::string& path);
void SetFileFaultHook(FileFaultHook hook);
// 0, or the errno value the hook wants for this operation.
int InjectedFileFault(const char* op, const std::string& path);

// Lines joined with CR LF after each.
std::string JoinDosLines(const std::vector<Text>& lines);

}  // namespace tv
