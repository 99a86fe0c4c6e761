// Other programs started and waited for (`whetstone ab` runs each build as a
// child of its own), and the private folder their files go to.
#pragma once

#include <string>
#include <vector>

namespace whetstone {

// A folder only this user may enter (mode 0700, made by mkdtemp under
// $TMPDIR or /tmp, its name ending in six random characters): true and its
// path in `path`, or false and the reason in `error`.
bool make_private_folder(const char* name_start, std::string& path, std::string& error);
// Removes the files in the folder (one level: it holds no folders) and the
// folder itself; what cannot be removed is left.
void remove_private_folder(const std::string& path);

// How a child ended.
struct ChildEnd {
    bool started = false;    // false: it could not be started (`error` says why)
    int exit_status = -1;    // its exit status; -1 when a signal ended it
    int signal_number = 0;   // the signal that ended it; 0 when it exited
    bool timed_out = false;  // it was ended for running past its time limit
    bool killed = false;     // ... and needed SIGKILL, SIGTERM not being enough
    std::string error;
};

// How long run_child gives a child that was sent SIGTERM before SIGKILL.
const double child_term_grace_seconds = 2;

// Runs the program `arguments[0]` (a path, never looked up in PATH and never
// given to a shell) with those arguments, pinned to `cpu` from its start
// (before it runs a single instruction of its own), standard input the null
// device and standard output and error both the file `output` (created with
// mode 0600). Waits for it to end, but for no more than `time_limit_seconds`
// (none when 0 or less): a child still running then is sent SIGTERM, and
// SIGKILL when that has not ended it within child_term_grace_seconds. An
// interruption noted by watch_interruptions ends the child the same way (a
// signal from the terminal reached it already; one sent to this program
// alone did not), so that no child outlives the session.
ChildEnd run_child(const std::vector<std::string>& arguments, int cpu, const std::string& output,
                   double time_limit_seconds = 0);

// The absolute path of an executable file: true and the path, or false and
// why it is not one.
bool executable_path(const std::string& name, std::string& path, std::string& error);

}  // namespace whetstone
