// The one helper for files replaced whole, over each kind of file the name
// can lead to: what becomes of the target, and that nothing is left beside it.
#include "output/atomic_file.h"
#include "platform/platform.h"
#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

using namespace whetstone;

namespace {

// Whether a step succeeded; `problem` gets its failure's message, or "".
bool succeeded(const Fallible& outcome, std::string& problem)
{
    // A Fallible that holds something is a failure, hence the negated return. The message is
    // overwritten on success too, so text from an earlier step does not linger.
    problem = outcome ? outcome->message : "";
    return !outcome;
}

namespace fs = std::filesystem;

const std::string document = "{\"new\": true}\n";

// With `follow` false the name itself is examined, which tells a FIFO or socket from a link
// leading to one. A failed call is reported as a test failure and the caller still gets a
// structure back.
struct stat status_of(const std::string& name, bool follow = true)
{
    struct stat status {};
    EXPECT_EQ(follow ? stat(name.c_str(), &status) : lstat(name.c_str(), &status), 0) << name;
    return status;
}

// No temporary file is left in `folder`.
void expect_no_leftovers(const fs::path& folder)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Subfolders are not entered; a test that writes into one must call this for it as well.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().rfind(".whet-", 0), std::string::npos)
            << entry.path();
}

// One row of the table below: a scene, and what must hold after a successful write. The name from
// `set_up` is handed to both the write and `check`.
struct FileKind {
    const char* kind;
    // Makes the scene in the scratch directory and returns the name to write.
    std::function<std::string()> set_up;
    // Checks what became of the target after the write succeeded.
    std::function<void(const std::string& name)> check;
};

// GoogleTest finds this function through the argument's namespace and prints the label instead of
// the raw bytes of the structure.
void PrintTo(const FileKind& kind, std::ostream* out)
{
    *out << kind.kind;
}

// Sets the process's umask for one test and puts the old one back however
// the test ends.
class UmaskGuard {
public:
    // umask sets the new mask and returns the old one in a single call, so the initialiser does
    // both jobs.
    explicit UmaskGuard(mode_t mask) : previous_(umask(mask)) {}
    ~UmaskGuard() { umask(previous_); }
    // A copy would put the old mask back a second time, possibly while another guard is still in
    // force.
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t previous_;
};

// Gives `name` to user and group 4321, as root can; says so where it cannot:
// as another user, or as the root of a user namespace (the emulated passes
// run in one) that maps no such user, whose chown fails with EINVAL. Only
// then is the owner left unchecked; the content and the mode are checked
// everywhere.
bool give_to_another_user(const char* name)
{
    if (geteuid() != 0) {
        std::printf("NOT CHECKED: the kept owner (not root here)\n");
        return false;
    }
    if (chown(name, 4321, 4321) == 0) return true;
    EXPECT_EQ(errno, EINVAL) << "chown: " << std::strerror(errno);
    std::printf("NOT CHECKED: the kept owner (user 4321 is not mapped in this user namespace)\n");
    return false;
}

bool given_to_another_user = false;

const FileKind file_kinds[] = {
    {"new regular file", [] { return std::string("new.json"); },
     [](const std::string& name) {
         EXPECT_EQ(read_file(name), document);
         EXPECT_EQ(status_of(name).st_mode & 07777, 0644u);
     }},
    {"regular file 0644",
     [] {
         write_file("run.json", "old");
         chmod("run.json", 0644);
         return std::string("run.json");
     },
     [](const std::string& name) {
         EXPECT_EQ(read_file(name), document);
         EXPECT_EQ(status_of(name).st_mode & 07777, 0644u);
     }},
    {"regular file 0600, owned by another user (as root)",
     [] {
         write_file("private.json", "old");
         chmod("private.json", 0600);
         given_to_another_user = give_to_another_user("private.json");
         return std::string("private.json");
     },
     [](const std::string& name) {
         EXPECT_EQ(read_file(name), document);
         const struct stat status = status_of(name);
         EXPECT_EQ(status.st_mode & 07777, 0600u);
         if (given_to_another_user) {
             EXPECT_EQ(status.st_uid, 4321u);
             EXPECT_EQ(status.st_gid, 4321u);
         }
     }},
    {"symbolic link to a file in another folder",
     [] {
         fs::create_directory("elsewhere");
         write_file("elsewhere/target.json", "old");
         chmod("elsewhere/target.json", 0640);
         fs::create_symlink("elsewhere/target.json", "link.json");
         return std::string("link.json");
     },
     [](const std::string& name) {
         EXPECT_TRUE(fs::is_symlink(name));
         EXPECT_EQ(fs::read_symlink(name), "elsewhere/target.json");
         EXPECT_EQ(read_file("elsewhere/target.json"), document);
         EXPECT_EQ(status_of("elsewhere/target.json").st_mode & 07777, 0640u);
         expect_no_leftovers("elsewhere");
     }},
    {"chain of two symbolic links",
     [] {
         write_file("final.json", "old");
         fs::create_symlink("final.json", "middle.json");
         fs::create_symlink("middle.json", "first.json");
         return std::string("first.json");
     },
     [](const std::string& name) {
         EXPECT_TRUE(fs::is_symlink(name));
         EXPECT_TRUE(fs::is_symlink("middle.json"));
         EXPECT_EQ(read_file("final.json"), document);
     }},
    {"dangling symbolic link",
     [] {
         fs::create_directory("later");
         fs::create_symlink("later/made.json", "dangling.json");
         return std::string("dangling.json");
     },
     [](const std::string& name) {
         EXPECT_TRUE(fs::is_symlink(name));
         EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("later/made.json")));
         EXPECT_EQ(read_file("later/made.json"), document);
     }},
    {"hard-linked file",
     [] {
         write_file("one.json", "old content, longer than the new one........");
         fs::create_hard_link("one.json", "two.json");
         return std::string("one.json");
     },
     [](const std::string& name) {
         EXPECT_EQ(read_file(name), document);
         EXPECT_EQ(read_file("two.json"), document);
         EXPECT_EQ(status_of(name).st_ino, status_of("two.json").st_ino);
         EXPECT_EQ(status_of(name).st_nlink, 2u);
     }},
    {"symbolic link to the null device",
     [] {
         fs::create_symlink("/dev/null", "null.json");
         return std::string("null.json");
     },
     [](const std::string& name) {
         EXPECT_TRUE(fs::is_symlink(name));
         EXPECT_TRUE(S_ISCHR(status_of("/dev/null").st_mode));
         EXPECT_TRUE(S_ISCHR(status_of(name).st_mode));
     }},
    {"name of 250 characters", [] { return std::string(245, 'n') + ".json"; },
     [](const std::string& name) { EXPECT_EQ(read_file(name), document); }},
    {"name of 255 characters, replacing a file",
     [] {
         const std::string name = std::string(250, 'm') + ".json";
         write_file(name, "old");
         return name;
     },
     [](const std::string& name) { EXPECT_EQ(read_file(name), document); }},
};

class AtomicFileKind : public ScratchDirectory, public testing::WithParamInterface<FileKind> {};

TEST_P(AtomicFileKind, IsTreatedAsItNeeds)
{
    // The mask is fixed before the scene is made, so expected modes do not depend on the shell
    // that started the tests.
    const UmaskGuard mask(022);
    const FileKind& kind = GetParam();
    const std::string name = kind.set_up();
    AtomicFile file;
    std::string problem;
    // The order is prepare, then commit with the content. A failed step ends the test here, since
    // the checks below assume a finished write.
    ASSERT_TRUE(succeeded(file.prepare(name), problem)) << problem;
    ASSERT_TRUE(succeeded(file.commit(document), problem)) << problem;
    kind.check(name);
    expect_no_leftovers(".");
}

INSTANTIATE_TEST_SUITE_P(EachKindOfTarget, AtomicFileKind, testing::ValuesIn(file_kinds));

// Fixture for scenes that need more than a name and a check, such as a reader at the other end or
// a swapped standard output.
class AtomicFileKinds : public ScratchDirectory {};

// Two runs given one name: the one that writes last replaces the other's
// document, and says so; a name nothing wrote to meanwhile gets no word.
TEST_F(AtomicFileKinds, ADocumentWrittenMeanwhileIsSaid)
{
    for (const bool there_before : {false, true}) {
        std::filesystem::remove("run.json");
        if (there_before) write_file("run.json", "{}");
        AtomicFile quiet, second;
        ASSERT_FALSE(quiet.prepare("run.json").has_value());
        testing::internal::CaptureStderr();
        EXPECT_FALSE(quiet.commit(document).has_value());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << there_before;

        ASSERT_FALSE(second.prepare("run.json").has_value());
        // The other run's document lands while this one runs.
        std::filesystem::last_write_time("run.json", std::filesystem::last_write_time("run.json") -
                                                         std::chrono::seconds(5));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(second.commit(document).has_value());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "whetstone: run.json: another document was written there during the run, and "
                  "this one replaced it\n");
        EXPECT_EQ(read_file("run.json"), document);
    }
}

TEST_F(AtomicFileKinds, FifoIsWrittenNotReplaced)
{
    ASSERT_EQ(mkfifo("pipe.json", 0600), 0);
    // The reader has the FIFO open when the document is written (a FIFO
    // without one fails: below); the document fits the pipe's buffer.
    const int reader = open("pipe.json", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string problem;
    EXPECT_TRUE(succeeded(write_file_whole("pipe.json", document), problem)) << problem;
    std::string received;
    char buffer[256];
    // Reading starts after the write has returned. The loop ends at 0 once the writing end is
    // closed, or at -1 if the non-blocking pipe is empty but still open.
    ssize_t got;
    while ((got = read(reader, buffer, sizeof buffer)) > 0) received.append(buffer, got);
    close(reader);
    EXPECT_EQ(received, document);
    EXPECT_TRUE(S_ISFIFO(status_of("pipe.json", false).st_mode));
    expect_no_leftovers(".");
}

TEST_F(AtomicFileKinds, SocketIsWrittenNotReplaced)
{
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A relative name keeps the path short enough for sun_path, a small fixed array.
    std::strcpy(address.sun_path, "socket.json");
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening begins before the thread starts, so a connection made before accept is reached
    // waits in the queue instead of being refused.
    ASSERT_EQ(listen(listener, 1), 0);
    std::string received;
    // One connection is accepted, so the whole document has to arrive over the first one. The
    // thread ends when the writer closes its end.
    std::thread reader([&] {
        const int connection = accept(listener, nullptr, nullptr);
        char buffer[256];
        ssize_t got;
        while ((got = read(connection, buffer, sizeof buffer)) > 0) received.append(buffer, got);
        close(connection);
    });
    std::string problem;
    EXPECT_TRUE(succeeded(write_file_whole("socket.json", document), problem)) << problem;
    // `received` is filled by the thread without a lock, so it may be read only after this join.
    reader.join();
    close(listener);
    EXPECT_EQ(received, document);
    EXPECT_TRUE(S_ISSOCK(status_of("socket.json", false).st_mode));
}

TEST_F(AtomicFileKinds, DashIsStandardOutput)
{
    // Text still buffered from earlier output would otherwise be flushed into the captured file
    // and spoil the comparison.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int captured = open("captured", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(captured, 0);
    dup2(captured, STDOUT_FILENO);
    close(captured);
    AtomicFile file;
    std::string problem;
    // The outcomes are kept and checked after standard output is restored, because a failure
    // message printed now would go into the captured file.
    const bool prepared = succeeded(file.prepare("-"), problem);
    const bool committed = succeeded(file.commit(document), problem);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_TRUE(prepared);
    EXPECT_TRUE(committed) << problem;
    EXPECT_EQ(read_file("captured"), document);
    // The dash must not be taken as a file name as well.
    EXPECT_FALSE(fs::exists("-"));
}

TEST_F(AtomicFileKinds, RefusedTargetsSayWhyAndLeaveNothing)
{
    fs::create_directory("folder");
    fs::create_symlink("folder", "to-folder.json");
    // One character more than the 255 accepted in the table above.
    const std::string too_long = std::string(256, 'x');
    struct Refused {
        std::string name;
        // Null marks a target that the current user is able to write, so the row is skipped.
        const char* reason;
    };
    // A file the user may not write (root may), and a socket whose listener
    // is gone: both would only fail once the runs are over.
    write_file("read-only.json", "old");
    chmod("read-only.json", 0444);
    {
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, "stale.sock");
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Closing the listener leaves its name in the folder, so a later connection finds a socket
        // with nobody behind it and gets ECONNREFUSED.
        close(listener);
    }
    const Refused refused[] = {
        {"folder", "it is a directory"},
        {"to-folder.json", "it is a directory"},
        {"missing/run.json", std::strerror(ENOENT)},
        {too_long, std::strerror(ENAMETOOLONG)},
        {"read-only.json", geteuid() == 0 ? nullptr : std::strerror(EACCES)},
        {"stale.sock", std::strerror(ECONNREFUSED)},
        {"/dev/stdin", "it is the program's standard input"},
    };
    for (const Refused& target : refused) {
        SCOPED_TRACE(target.name);
        if (!target.reason) continue;  // root may write it
        AtomicFile file;
        std::string problem;
        // The refusal must come from prepare, before there is any content to write. The one-call
        // form is then held to failing with some message.
        EXPECT_FALSE(succeeded(file.prepare(target.name), problem));
        EXPECT_EQ(problem, target.reason);
        problem.clear();
        EXPECT_FALSE(succeeded(write_file_whole(target.name, document), problem));
        EXPECT_FALSE(problem.empty());
    }
    EXPECT_TRUE(fs::is_directory("folder"));
    EXPECT_TRUE(fs::is_symlink("to-folder.json"));
    if (geteuid() != 0) {
        EXPECT_EQ(read_file("read-only.json"), "old");
    }
    expect_no_leftovers(".");
    expect_no_leftovers("folder");
}

// A FIFO with no reader fails at once instead of waiting for one.
TEST_F(AtomicFileKinds, FifoWithoutReaderFailsAtOnce)
{
    ASSERT_EQ(mkfifo("pipe.json", 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    std::string problem;
    EXPECT_FALSE(succeeded(write_file_whole("pipe.json", document), problem));
    // ENXIO is what a non-blocking open for writing gives when no reader has the FIFO; a blocking
    // open would hang the test instead.
    EXPECT_EQ(problem, std::strerror(ENXIO));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A hard-linked file whose rewrite fails part way (here at the file-size
// limit) keeps its old content under every name.
TEST_F(AtomicFileKinds, FailedRewriteInPlaceKeepsTheOldContent)
{
    write_file("run.json", "the old document\n");
    ASSERT_EQ(link("run.json", "other-name.json"), 0);
    // 12288 bytes against a limit of 4096, so the write can get a third of the way before it
    // fails.
    const std::string big(3 * 4096, 'x');
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without privileges.
    limited.rlim_cur = 4096;
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, which the
    // test can examine.
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string problem;
    const bool written = succeeded(write_file_whole("run.json", big), problem);
    // The limit is lifted before any check, since it covers every file the process writes,
    // including redirected test output.
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(problem, std::strerror(EFBIG));
    EXPECT_EQ(read_file("run.json"), "the old document\n");
    EXPECT_EQ(read_file("other-name.json"), "the old document\n");
    // And one that fits is seen under both names.
    EXPECT_TRUE(succeeded(write_file_whole("other-name.json", document), problem)) << problem;
    // Written through one name and read through the other, which works only if both still share an
    // inode.
    EXPECT_EQ(read_file("run.json"), document);
    expect_no_leftovers(".");
}

// Names that lead to the program's own standard streams mean the streams.
TEST(StandardStreamNames, EachNameMeansItsStream)
{
    // This test has no scratch fixture, so it makes its own folder, with the process id in the
    // name to keep parallel runs apart.
    const std::string scratch =
        fs::temp_directory_path() / ("whet-streams-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    fs::create_symlink("/dev/stdout", scratch + "/out.json");
    fs::create_symlink("/dev/stderr", scratch + "/err.json");
    // The stream is 0, 1 or 2, and -1 for any other name. Following links to their very end would
    // pass through the descriptor to the terminal, pipe or file it has open, so the search has to
    // recognise the descriptor on the way.
    const struct {
        std::string name;
        int stream;
    } cases[] = {
        {"-", 1},
        {"/dev/stdout", 1},
        {"/dev/fd/1", 1},
        {"/proc/self/fd/1", 1},
        {"/proc/" + std::to_string(getpid()) + "/fd/1", 1},
        {"/dev/../dev/stdout", 1},
        {scratch + "/out.json", 1},
        {"/dev/stderr", 2},
        {"/proc/self/fd/2", 2},
        {scratch + "/err.json", 2},
        {"/dev/stdin", 0},
        {"/dev/fd/3", -1},
        {"/dev/null", -1},
        {"run.json", -1},
        {"--", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(standard_stream_named(c.name.c_str()), c.stream) << c.name;
    // Removes the links themselves, not the streams they lead to.
    fs::remove_all(scratch);
}

// Two outputs of one invocation that end in one file, however named.
TEST_F(AtomicFileKinds, SameFileThroughEveryKindOfName)
{
    write_file("lab.txt", "reports");
    fs::create_symlink("lab.txt", "run.json");          // a link to an existing file
    fs::create_symlink("later.txt", "dangling.json");   // a link to a file not made yet
    fs::create_symlink("dangling.json", "chain.json");  // a link to that link
    // Two hard links share an inode but no path, so comparing resolved names would not find them
    // equal.
    ASSERT_EQ(link("lab.txt", "hard.txt"), 0);
    fs::create_directory("sub");
    // sub/new.json does not exist under either name, so the pair can be matched only through the
    // folder that would hold it.
    fs::create_symlink("sub", "sub-link");
    // Some pairs appear in both orders because the answer must not depend on which name comes
    // first. Standard output and standard error count as different whatever they have open.
    const struct {
        const char* first;
        const char* second;
        bool same;
    } cases[] = {
        {"lab.txt", "run.json", true},
        {"run.json", "lab.txt", true},
        {"later.txt", "dangling.json", true},
        {"dangling.json", "later.txt", true},
        {"chain.json", "later.txt", true},
        {"lab.txt", "hard.txt", true},
        {"./lab.txt", "sub/../lab.txt", true},
        {"sub/new.json", "sub-link/new.json", true},
        {"-", "/dev/stdout", true},
        {"/proc/self/fd/1", "-", true},
        {"lab.txt", "other.txt", false},
        {"dangling.json", "lab.txt", false},
        {"-", "/dev/stderr", false},
        {"-", "lab.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(same_file(c.first, c.second), c.same) << c.first << " and " << c.second;
}

}  // namespace
