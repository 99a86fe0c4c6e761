// The services of platform.h on Windows. The Windows-named calls of
// windows_api.h need no code here: the program links the real ones from
// kernel32. This file uses the system's own declarations, so it does not
// include windows_api.h.
#include "platform/platform.h"

#include <windows.h>
#include <conio.h>
#include <fcntl.h>
#include <io.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace whetstone {

namespace {

// The open results files, by the small non-negative numbers handed out as
// handles. The program opens one at a time; a few slots leave room to spare.
HANDLE open_files[4] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE,
                        INVALID_HANDLE_VALUE};
const int file_slots = sizeof open_files / sizeof open_files[0];
// The names they were opened by ("" for a standard stream), to read their
// first and last bytes through a second handle.
std::string open_names[file_slots];

DWORD last_error;
// The reason a UTF-16 results file is refused: an application's own code
// (bit 29), which no call of the system gives.
const DWORD utf16_refused = 0x20000000 | 16;

// The bytes at `offset` (from the end when negative) of the file `name`,
// read through a handle of its own: -1 each where there are none.
void bytes_of(const std::string& name, LONGLONG offset, int bytes[], DWORD count)
{
    for (DWORD k = 0; k < count; ++k) bytes[k] = -1;
    if (name.empty()) return;
    const HANDLE reader = CreateFileA(name.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (reader == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER size, position;
    unsigned char read[2] = {};
    DWORD got = 0;
    position.QuadPart = offset;
    if (GetFileSizeEx(reader, &size) && size.QuadPart >= (offset < 0 ? -offset : 1) &&
        SetFilePointerEx(reader, position, nullptr, offset < 0 ? FILE_END : FILE_BEGIN) &&
        ReadFile(reader, read, count, &got, nullptr))
        for (DWORD k = 0; k < got; ++k) bytes[k] = read[k];
    CloseHandle(reader);
}
char error_text[256];

// The C runtime's descriptor of a standard stream.
int standard_stream_descriptor(int stream)
{
    if (stream == 1) return _fileno(stdout);
    return stream == 2 ? _fileno(stderr) : _fileno(stdin);
}

HANDLE file_of(int handle)
{
    if (handle < 0 || handle >= file_slots) return INVALID_HANDLE_VALUE;
    return open_files[handle];
}

// The file's size, or -1 when it cannot be read.
LONGLONG size_of(HANDLE file)
{
    LARGE_INTEGER size;
    return GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

// A write that failed part way stored `written` bytes at what was the end of
// the file, `before`: cuts the file back to `before`, but only when its size
// shows that nobody else appended before or since. The append-only handle
// cannot set the end of the file; a second handle to the same file can.
void take_back(HANDLE file, LONGLONG before, DWORD written)
{
    if (before < 0 || written == 0 || size_of(file) != before + written) return;
    const HANDLE writer = ReOpenFile(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
    if (writer == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER position;
    position.QuadPart = before;
    if (size_of(writer) == before + written &&
        SetFilePointerEx(writer, position, nullptr, FILE_BEGIN))
        SetEndOfFile(writer);
    CloseHandle(writer);
}

}  // namespace

// Windows raises no signal for a closed pipe (a write to it just fails), and
// the console takes the program's plain ASCII output as it is.
void prepare_console() {}

// Only a real console can give a key press: when standard input is a file, a
// pipe or closed, GetConsoleMode fails and nothing is read.
void wait_for_key_if_console()
{
    if (standard_stream_is_terminal(StandardStream::input)) _getch();
}

// FILE_APPEND_DATA without FILE_WRITE_DATA: the system moves every write to
// the current end of the file, so one WriteFile appends a report whole even
// while other runs append to the same file. FILE_READ_ATTRIBUTES lets the
// append read the file's size.
int results_file_open(const char* name)
{
    int slot = 0;
    while (slot < file_slots && open_files[slot] != INVALID_HANDLE_VALUE) ++slot;
    if (slot == file_slots) {
        last_error = ERROR_TOO_MANY_OPEN_FILES;
        return -1;
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    const int stream = standard_stream_named(name);
    if (stream == 1 || stream == 2) {
        const HANDLE own =
            reinterpret_cast<HANDLE>(_get_osfhandle(standard_stream_descriptor(stream)));
        if (own == INVALID_HANDLE_VALUE ||
            !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &file, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            file = INVALID_HANDLE_VALUE;
    } else {
        file = CreateFileA(name, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        last_error = GetLastError();
        return -1;
    }
    const std::string own_name = stream == 1 || stream == 2 ? "" : name;
    // UTF-16 (Notepad's "Unicode", PowerShell's Out-File) is refused: a report
    // appended in UTF-8 would be neither its text nor readable.
    int mark[2];
    bytes_of(own_name, 0, mark, 2);
    if ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF)) {
        CloseHandle(file);
        last_error = utf16_refused;
        return -1;
    }
    open_files[slot] = file;
    open_names[slot] = own_name;
    return slot;
}

bool results_file_append(int handle, const char* bytes, size_t size)
{
    const HANDLE file = file_of(handle);
    if (file == INVALID_HANDLE_VALUE) {
        last_error = ERROR_INVALID_HANDLE;
        return false;
    }
    // A report is a few kilobytes, far below the limit of one call.
    if (size > 0x7FFFFFFF) {
        last_error = ERROR_INVALID_PARAMETER;
        return false;
    }
    // A report starts on a line of its own, after a last line without its
    // line break too.
    int last = -1;
    bytes_of(open_names[handle], -1, &last, 1);
    std::string joined;
    if (last >= 0 && last != '\n' && size > 0) {
        joined = "\r\n" + std::string(bytes, size);
        bytes = joined.data();
        size = joined.size();
    }
    // A write that stores only part goes on with the rest, so that a full
    // disk is reported as such. A report that fits only in part leaves
    // nothing: what the writes stored before one failed is taken back.
    const LONGLONG before = size_of(file);
    DWORD stored = 0;
    while (stored < size) {
        DWORD written = 0;
        if (!WriteFile(file, bytes + stored, static_cast<DWORD>(size - stored), &written,
                       nullptr)) {
            last_error = GetLastError();
            take_back(file, before, stored + written);
            return false;
        }
        if (written == 0) {
            last_error = ERROR_WRITE_FAULT;
            take_back(file, before, stored);
            return false;
        }
        stored += written;
    }
    return true;
}

bool results_file_close(int handle)
{
    const HANDLE file = file_of(handle);
    if (file == INVALID_HANDLE_VALUE) {
        last_error = ERROR_INVALID_HANDLE;
        return false;
    }
    open_files[handle] = INVALID_HANDLE_VALUE;
    open_names[handle].clear();
    if (!CloseHandle(file)) {
        last_error = GetLastError();
        return false;
    }
    return true;
}

namespace {

// The system's message for an error code, on one line.
const char* message_of(DWORD code)
{
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, error_text, sizeof error_text, nullptr);
    if (length == 0) {
        std::snprintf(error_text, sizeof error_text, "error %lu", static_cast<unsigned long>(code));
        return error_text;
    }
    size_t end = length;
    while (end > 0 && (error_text[end - 1] == '\r' || error_text[end - 1] == '\n' ||
                       error_text[end - 1] == ' ' || error_text[end - 1] == '.'))
        --end;
    error_text[end] = '\0';
    return error_text;
}

}  // namespace

const char* results_file_error_text()
{
    if (last_error == utf16_refused)
        return "the file is UTF-16 text, and reports are appended in UTF-8 (save it as UTF-8 "
               "first)";
    return message_of(last_error);
}

// The process's CPUs are those of its affinity mask in its processor group,
// so at most 64 logical CPUs.
int usable_cpus(int cpus[], int capacity)
{
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) return 0;
    int count = 0;
    for (int cpu = 0; cpu < static_cast<int>(8 * sizeof process_mask); ++cpu) {
        if ((process_mask >> cpu & 1) == 0) continue;
        if (count < capacity) cpus[count] = cpu;
        count += 1;
    }
    return count;
}

int pin_current_thread(int cpu)
{
    if (cpu < 0 || cpu >= static_cast<int>(8 * sizeof(DWORD_PTR))) return ERROR_INVALID_PARAMETER;
    const DWORD_PTR mask = static_cast<DWORD_PTR>(1) << cpu;
    if (SetThreadAffinityMask(GetCurrentThread(), mask) != 0) return 0;
    const DWORD code = GetLastError();
    return code != 0 ? static_cast<int>(code) : ERROR_INVALID_PARAMETER;
}

const char* cpu_error_text(int code)
{
    return message_of(static_cast<DWORD>(code));
}

bool standard_stream_is_terminal(StandardStream stream)
{
    const HANDLE handle = GetStdHandle(stream == StandardStream::input    ? STD_INPUT_HANDLE
                                       : stream == StandardStream::output ? STD_OUTPUT_HANDLE
                                                                          : STD_ERROR_HANDLE);
    DWORD mode;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

void standard_input_as_bytes()
{
    _setmode(_fileno(stdin), _O_BINARY);
}

const char* standard_input_unreadable()
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    return input == INVALID_HANDLE_VALUE || input == nullptr ? "it was closed" : "";
}

// The console is not driven by escape sequences here, so a session draws no
// progress line on Windows.
bool standard_error_terminal_size(int& rows, int& columns)
{
    rows = columns = 0;
    return false;
}

void set_terminal_restore_text(const char*) {}

void host_name(char* out, size_t size)
{
    if (size == 0) return;
    DWORD length = static_cast<DWORD>(size);
    if (!GetComputerNameA(out, &length)) out[0] = '\0';
    out[size - 1] = '\0';
}

void own_executable_name(char* out, size_t size)
{
    if (size == 0) return;
    const DWORD length = GetModuleFileNameA(nullptr, out, static_cast<DWORD>(size));
    // A path cut short at `size` is no name of the file.
    if (length == 0 || length >= size) out[0] = '\0';
}

namespace {

char ending_before[512];
char ending_after[512];

// The C runtime calls a SIGINT or SIGBREAK handler on a thread of its own,
// where the standard streams may be used.
extern "C" void say_and_end(int signal_number)
{
    std::fprintf(stderr, "%s%s%s\n", ending_before,
                 signal_number == SIGINT     ? "SIGINT"
                 : signal_number == SIGBREAK ? "SIGBREAK"
                                             : "SIGTERM",
                 ending_after);
    std::fflush(stderr);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

void say_when_ended_by_signal(const char* before, const char* after)
{
    std::snprintf(ending_before, sizeof ending_before, "%s", before);
    std::snprintf(ending_after, sizeof ending_after, "%s", after);
    for (int signal_number : {SIGINT, SIGTERM, SIGBREAK}) std::signal(signal_number, say_and_end);
}

bool replace_file(const char* from, const char* to)
{
    if (!MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        last_error = GetLastError();
        return false;
    }
    return true;
}

namespace {

// A temporary name of fixed length in the folder of `name`, so that it fits
// wherever the target's own name fits.
std::string temporary_beside(const std::string& name)
{
    const std::string::size_type slash = name.find_last_of("/\\:");
    const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    char tail[32];
    std::snprintf(tail, sizeof tail, ".whet-%08lx",
                  static_cast<unsigned long>(GetTickCount() ^ GetCurrentProcessId()));
    return folder + tail;
}

}  // namespace

// Windows keeps the rename over the file (MoveFileEx); links and devices are
// rare there, and the system refuses to replace a device name.
bool write_whole_file(const char* name, const char* bytes, size_t size)
{
    const std::string temporary = temporary_beside(name);
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        last_error = GetLastError();
        return false;
    }
    bool done = std::fwrite(bytes, 1, size, file) == size;
    done = std::fclose(file) == 0 && done;
    if (!done) last_error = ERROR_WRITE_FAULT;
    if (done && !replace_file(temporary.c_str(), name)) done = false;
    if (!done) std::remove(temporary.c_str());
    return done;
}

bool whole_file_writable(const char* name)
{
    const std::string temporary = temporary_beside(name);
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        last_error = GetLastError();
        return false;
    }
    std::fclose(file);
    std::remove(temporary.c_str());
    return true;
}

int standard_stream_named(const char* name)
{
    return std::strcmp(name, "-") == 0 ? 1 : -1;
}

bool same_output_file(const char* first, const char* second)
{
    namespace fs = std::filesystem;
    const int stream = standard_stream_named(first);
    if (stream >= 0 || standard_stream_named(second) >= 0)
        return stream == standard_stream_named(second);
    std::error_code error;
    if (fs::exists(first, error) && fs::exists(second, error)) {
        const bool same = fs::equivalent(first, second, error);
        if (!error) return same;
    }
    const fs::path a = fs::weakly_canonical(fs::absolute(first, error), error);
    const fs::path b = fs::weakly_canonical(fs::absolute(second, error), error);
    return a.lexically_normal() == b.lexically_normal();
}

bool write_standard_stream(int stream, const char* bytes, size_t size)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const int descriptor = standard_stream_descriptor(stream);
    _setmode(descriptor, _O_BINARY);
    while (size > 0) {
        const unsigned chunk = size > 65536 ? 65536u : static_cast<unsigned>(size);
        const int written = _write(descriptor, bytes, chunk);
        if (written <= 0) {
            last_error = ERROR_WRITE_FAULT;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

namespace {

volatile sig_atomic_t noted_interruption = 0;

// The status with which the C runtime's default action for a signal ends
// the process.
const int c_runtime_signal_status = 3;

// The C runtime resets a handler to the default before calling it: the first
// Ctrl-C sets it again, so that only a second one ends the program at once.
void __cdecl note_interruption(int signal_number)
{
    if (noted_interruption != 0) {
        signal(signal_number, SIG_DFL);
        raise(signal_number);
        return;
    }
    noted_interruption = signal_number;
    signal(signal_number, note_interruption);
}

}  // namespace

// No SIGHUP here: a closed console window ends the program as it always did.
void watch_interruptions(bool)
{
    signal(SIGINT, note_interruption);
    signal(SIGTERM, note_interruption);
}

int interruption_signal()
{
    return noted_interruption;
}

void end_by_signal(int signal_number)
{
    std::fflush(stdout);
    std::fflush(stderr);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
    // Not reached: the default action ends the process. Should the signal
    // return, the process ends as that action would have ended it (the C
    // runtime's status, which is not the program's status of a wrong result).
    std::exit(c_runtime_signal_status);
}

}  // namespace whetstone
