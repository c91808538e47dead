#include "api/log/file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/quoted_string.hpp"

namespace qel::api {
namespace {

std::string errnoText() {
  return std::strerror(errno);
}

// "listener.log" -> "listener" and ".log".
std::pair<std::string, std::string> splitName(const std::string& name) {
  const auto dot = name.rfind('.');
  // A leading dot does not start an extension: ".log" is all stem. With several dots the last one
  // counts, so "a.b.log" gives "a.b" and ".log".
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

// What a name holds: nothing, or a file last changed at `modified`.
struct NameState {
  bool taken = false;
  std::int64_t modified = 0;  // nanoseconds since the epoch
};

NameState nameState(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {errno != ENOENT, INT64_MAX};
  return {true, std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

Result<std::uint64_t> countLineFeeds(const std::filesystem::path& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return Error("open " + path.string() + ": " + errnoText());
  std::array<char, 65536> buffer{};
  std::uint64_t count = 0;
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Error("read " + path.string() + ": " + errnoText());
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) count += buffer[static_cast<std::size_t>(i)] == '\n';
  }
  return count;
}

}  // namespace

FileLogWriter::FileLogWriter(FileLogSettings settings)
    : settings_(std::move(settings)),
      clock_(settings_.clock != nullptr ? *settings_.clock : systemLogClock()) {}

Result<std::unique_ptr<FileLogWriter>> FileLogWriter::open(FileLogSettings settings) {
  std::unique_ptr<FileLogWriter> writer(new FileLogWriter(std::move(settings)));
  {
    std::lock_guard lock(writer->mutex_);
    QEL_TRY(writer->openFile());
  }
  // Started only once the file is open, so a failed open leaves no thread behind. The thread uses
  // a plain pointer to the writer, which holds because the destructor joins it.
  if (writer->settings_.daily && writer->settings_.midnightTimer)
    writer->timer_ = std::thread([w = writer.get()] { w->runTimer(); });
  return writer;
}

FileLogWriter::~FileLogWriter() {
  {
    std::lock_guard lock(timerMutex_);
    stopping_ = true;
  }
  timerWake_.notify_all();
  if (timer_.joinable()) timer_.join();
  std::lock_guard lock(mutex_);
  if (cleanup_.joinable()) cleanup_.join();
}

Status FileLogWriter::openFile() {
  const std::filesystem::path file = path();
  const auto mode = static_cast<mode_t>(settings_.permissions);
  FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (fd.valid()) {
    ::fchmod(fd.get(), mode);  // the umask must not narrow a fresh file's permissions
  } else if (errno == EEXIST) {
    fd.reset(::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  }
  if (!fd.valid()) return Error("open " + file.string() + ": " + errnoText());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Error("stat " + file.string() + ": " + errnoText());
  auto lines = countLineFeeds(file);
  if (!lines) return lines.error();
  fd_ = std::move(fd);
  lines_ = *lines;
  size_ = static_cast<std::uint64_t>(st.st_size);
  openDay_ = clock_.local(clock_.now()).day;
  return okStatus();
}

bool FileLogWriter::due(const LocalTime& time) const {
  // Tested before a line is appended, so the last line may pass the limit: with maxSize 512000, a
  // file of 511990 bytes still takes a line of 200, and the line after it causes the rotation.
  return lines_ >= settings_.maxLines || size_ >= settings_.maxSize ||
         (settings_.daily && time.day != openDay_);
}

void FileLogWriter::report(std::string_view text) const {
  const std::string line = "FileLogWriter(" + quoted(settings_.fileName, QuoteStyle::logText) +
                           "): " + std::string(text);
  if (settings_.diagnostics)
    settings_.diagnostics(line);
  else
    writeToStandardError(line);
}

void FileLogWriter::rotate(const LocalTime& time) {
  const auto [stem, extension] = splitName(settings_.fileName);
  const auto nameOf = [&, &stem = stem, &extension = extension](int number) {
    return settings_.directory / fmt::format("{}.{:04d}-{:02d}-{:02d}.{:03d}{}", stem, time.year,
                                             time.month, time.day, number, extension);
  };
  // The first free number of the day; when every one is taken, the oldest
  // file of the day makes room (one look at each name, once per rotation).
  std::filesystem::path target;
  std::filesystem::path oldest;
  std::int64_t oldestModified = INT64_MAX;
  for (int number = 1; number <= settings_.maxSequence; ++number) {
    auto candidate = nameOf(number);
    const NameState state = nameState(candidate);
    if (!state.taken) {
      target = std::move(candidate);
      break;
    }
    if (state.modified < oldestModified) {
      oldestModified = state.modified;
      oldest = std::move(candidate);
    }
  }
  if (target.empty() && !oldest.empty()) {
    if (::unlink(oldest.c_str()) != 0 && errno != ENOENT) {
      report("Rotate: Cannot find free log number to rename " + settings_.fileName + ": remove " +
             oldest.string() + ": " + errnoText());
      return;
    }
    report("Rotate: all " + std::to_string(settings_.maxSequence) +
           " log numbers of the day are taken: removed the oldest, " + oldest.filename().string());
    target = std::move(oldest);
  }
  if (target.empty()) {
    report("Rotate: Cannot find free log number to rename " + settings_.fileName);
    return;
  }
  const std::filesystem::path file = path();
  fd_.reset();
  if (::rename(file.c_str(), target.c_str()) != 0) {
    report("Rotate: rename " + file.string() + " " + target.string() + ": " + errnoText());
    if (auto status = openFile(); !status) report("Rotate StartLogger: " + status.error().text());
    return;
  }
  if (::chmod(target.c_str(), static_cast<mode_t>(settings_.rotatedPermissions)) != 0)
    report("Rotate: chmod " + target.string() + ": " + errnoText());
  if (auto status = openFile(); !status) {
    report("Rotate StartLogger: " + status.error().text());
    return;
  }
  startCleanup();
}

void FileLogWriter::startCleanup() {
  // Assigning to a thread that is still joinable would end the process. The wait also keeps
  // cleanups from overlapping, but it happens under mutex_, so writers wait too.
  if (cleanup_.joinable()) cleanup_.join();
  const auto [stem, extension] = splitName(settings_.fileName);
  // std::thread copies its arguments, so the cleanup works without the writer's members or its
  // mutex.
  cleanup_ = std::thread(removeOldLogFiles, settings_.directory, stem, extension,
                         std::chrono::hours(24) * settings_.maxDays, clock_.now(), path());
}

Status FileLogWriter::write(const LogLine& line) {
  std::lock_guard lock(mutex_);
  if (!fd_.valid()) QEL_TRY(openFile());  // a failed rotation left no file open
  // The line's own stamp decides whether the day changed; the rotated file
  // is named after the moment of rotation, which may be past midnight.
  if (due(line.time)) rotate(clock_.local(clock_.now()));
  if (!fd_.valid()) return Error("no open file " + path().string());
  std::size_t written = 0;
  const bool whole = fd_.writeAll(line.text, &written);
  size_ += written;
  if (!whole) return Error("write " + path().string() + ": " + errnoText());
  ++lines_;
  return okStatus();
}

void FileLogWriter::rotateIfDue() {
  std::lock_guard lock(mutex_);
  if (!fd_.valid()) return;
  const LocalTime now = clock_.local(clock_.now());
  if (due(now)) rotate(now);
}

void FileLogWriter::runTimer() {
  std::unique_lock lock(timerMutex_);
  while (!stopping_) {
    const LogTime now = clock_.now();
    // The margin puts the wake-up past midnight, where the clock shows the new day. Waking early
    // does no harm: unless a limit is reached nothing is due, and the loop waits for the rest.
    const auto wait = clock_.nextMidnight(now) + std::chrono::nanoseconds(100) - now;
    if (timerWake_.wait_for(lock, wait, [this] { return stopping_; })) break;
    // Released during the rotation, so that the destructor can set the stop flag meanwhile.
    lock.unlock();
    rotateIfDue();
    lock.lock();
  }
}

std::uint64_t FileLogWriter::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::uint64_t FileLogWriter::size() const {
  std::lock_guard lock(mutex_);
  return size_;
}

void removeOldLogFiles(const std::filesystem::path& directory, const std::string& prefix,
                       const std::string& suffix, std::chrono::system_clock::duration maxAge,
                       LogTime now, const std::filesystem::path& keep) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path kept = keep.lexically_normal();
  fs::recursive_directory_iterator it(directory, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& file = it->path();
    const std::string name = file.filename().string();
    // The length test keeps prefix and suffix from sharing characters: without it "aba" would
    // match the prefix "ab" with the suffix "ba".
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix) || file.lexically_normal() == kept)
      continue;
    struct stat st {};
    // A symbolic link is not followed and does not count as a regular file, so links stay.
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const LogTime modified = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) +
                             std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                 std::chrono::nanoseconds(st.st_mtim.tv_nsec));
    // A file exactly maxAge old stays; with 7 days the limit is 168 hours, whatever the calendar
    // says.
    if (now - modified > maxAge) {
      std::error_code ignored;
      fs::remove(file, ignored);
    }
  }
}

}  // namespace qel::api
