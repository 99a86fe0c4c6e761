#include "platform/child_process.h"

namespace whetstone {

// `whetstone ab` starts its children on POSIX systems only; here every call
// says so.
namespace {
const char not_here[] = "not available on Windows";
}

bool make_private_folder(const char*, std::string&, std::string& error)
{
    error = not_here;
    return false;
}

void remove_private_folder(const std::string&) {}

ChildEnd run_child(const std::vector<std::string>&, int, const std::string&, double)
{
    ChildEnd end;
    end.error = not_here;
    return end;
}

bool executable_path(const std::string&, std::string&, std::string& error)
{
    error = not_here;
    return false;
}

}  // namespace whetstone
