// The registry of numbered units: connection, disconnection, inquiries and
// the names of work files.
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/text.h"
#include "platform/unit_detail.h"

namespace tallix {

using detail::unit_kind;
using detail::unit_state;

namespace {

// open_new_unit counts down from here; find_unit refuses to connect negative numbers implicitly,
// so these never clash with implicit units.
constexpr int first_new_unit = -10;

// The map has its own mutex and each unit has its own. Wherever code here takes both, the registry
// lock comes first.
struct registry {
    std::mutex mutex;
    std::map<int, std::shared_ptr<unit_state>> units;
};

// Each call builds a fresh console unit. stdin_unit reads from STDIN_FILENO; any other number
// becomes console output with an unattached channel, since console writes go through
// console_write.
std::shared_ptr<unit_state> console_unit(int number) {
    auto u = std::make_shared<unit_state>();
    u->number = number;
    if (number == stdin_unit) {
        u->kind = unit_kind::console_input;
        u->action = file_action::read;
        u->channel.attach(STDIN_FILENO, false);
    } else {
        u->kind = unit_kind::console_output;
        u->action = file_action::write;
    }
    return u;
}

// Never destroyed: units may still be closed while static objects go away.
registry& the_registry() {
    // Built once by static initialization, with both console units present from the start.
    static registry* r = [] {
        auto* created = new registry;
        created->units[stdin_unit] = console_unit(stdin_unit);
        created->units[stdout_unit] = console_unit(stdout_unit);
        return created;
    }();
    return *r;
}

bool is_console_number(int unit) { return unit == stdin_unit || unit == stdout_unit; }

// Flushes and closes the file of a unit already taken out of the registry.
// Ends a pending record, flushes and closes; 0 or the first failure's iostat.
int finish_unit(unit_state& u, bool keep) {
    std::lock_guard lock(u.mutex);
    const int ended = detail::end_pending_output(u);
    const int closed = detail::iostat_of_errno(u.channel.close());
    // A scratch file is deleted whatever keep says; the unlink result is ignored.
    if (u.scratch || !keep) ::unlink(u.path.c_str());
    // An error from ending pending output wins over an error from closing.
    return ended ? ended : closed;
}

// Takes a unit out of the registry (registry locked); units 5 and 6 go back
// to standard input and output.
std::shared_ptr<unit_state> take_unit(registry& reg, int unit) {
    const auto it = reg.units.find(unit);
    if (it == reg.units.end()) return nullptr;
    auto u = std::move(it->second);
    reg.units.erase(it);
    // Re-creating the console unit means a console number always stays connected to the console
    // after its file is closed.
    if (is_console_number(unit)) reg.units[unit] = console_unit(unit);
    return u;
}

// The units connected to files (registry locked).
std::vector<std::shared_ptr<unit_state>> connected_files(const registry& reg) {
    // The shared pointers are copied out so callers can release the registry lock and still flush
    // or close each unit.
    std::vector<std::shared_ptr<unit_state>> files;
    for (const auto& [number, u] : reg.units) {
        if (u->kind == unit_kind::file) files.push_back(u);
    }
    return files;
}

// Identity is compared by device and inode, so the same file reached through another name or link
// is also caught.
bool connected_elsewhere(const registry& reg, const struct stat& st) {
    for (const auto& [number, u] : reg.units) {
        if (u->kind == unit_kind::file && u->device == st.st_dev && u->inode == st.st_ino) return true;
    }
    return false;
}

// Every action except read opens O_RDWR. Status fresh fails when the file exists, replace and
// scratch truncate, unknown creates the file only when writing is possible, and old needs an
// existing file.
int open_flags(file_status status, file_action action) {
    int flags = O_CLOEXEC;
    switch (action) {
        case file_action::read: flags |= O_RDONLY; break;
        case file_action::write:
        case file_action::readwrite: flags |= O_RDWR; break;
    }
    switch (status) {
        case file_status::old: break;
        case file_status::fresh: flags |= O_CREAT | O_EXCL; break;
        case file_status::replace:
        case file_status::scratch: flags |= O_CREAT | O_TRUNC; break;
        case file_status::unknown:
            if (action != file_action::read) flags |= O_CREAT;
            break;
    }
    return flags;
}

// Opens the file; an action left at readwrite falls back to what the
// permissions allow, as an open without an action does.
int open_file(const std::string& name, const open_spec& spec, file_action& action) {
    action = spec.action;
    const int flags = open_flags(spec.status, spec.action);
    int fd = ::open(name.c_str(), flags, 0666);
    // Only a permission failure on a non-read action is retried: readwrite tries read-only and
    // then write-only, while write goes straight to write-only.
    if (fd >= 0 || errno != EACCES || spec.action == file_action::read) return fd;
    // The creation and truncation bits stay; only the access mode changes.
    const int without_access = flags & ~O_ACCMODE;
    if (spec.action == file_action::readwrite) {
        fd = ::open(name.c_str(), without_access | O_RDONLY, 0666);
        if (fd >= 0) {
            action = file_action::read;
            return fd;
        }
    }
    fd = ::open(name.c_str(), without_access | O_WRONLY, 0666);
    if (fd >= 0) action = file_action::write;
    return fd;
}

// Connects a unit (registry locked, unit not in it).
std::shared_ptr<unit_state> connect(registry& reg, int unit, const open_spec& spec, int& iostat) {
    std::string name(trim_right(spec.file));
    // For example, unit 12 with a blank name opens "fort.12", and a blank scratch file gets a name
    // from unique_file_name("scratch").
    if (name.empty()) name = spec.status == file_status::scratch ? unique_file_name("scratch") : "fort." + i0(unit);

    struct stat st {};
    // The check runs before opening, so a file already on another unit is refused before O_TRUNC
    // could empty it. A file that does not exist yet skips the check.
    if (::stat(name.c_str(), &st) == 0 && connected_elsewhere(reg, st)) {
        iostat = iostat_not_open;
        return nullptr;
    }
    file_action action = spec.action;
    const int fd = open_file(name, spec, action);
    if (fd < 0) {
        iostat = iostat_not_open;
        return nullptr;
    }
    // fstat refills st for the opened file, so the recorded device, inode and size are those of
    // what was actually opened; directories are refused.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        iostat = iostat_not_open;
        return nullptr;
    }

    auto u = std::make_shared<unit_state>();
    u->number = unit;
    u->name = name;
    std::error_code ec;
    // An absolute path still names the file for deletion at close after the working directory
    // changes; if it cannot be formed, the name as given is used.
    u->path = std::filesystem::absolute(name, ec).string();
    if (ec) u->path = name;
    u->form = spec.form;
    u->access = spec.access;
    u->action = action;
    u->scratch = spec.status == file_status::scratch;
    u->device = st.st_dev;
    u->inode = st.st_ino;
    u->channel.attach(fd, true);
    // Append starts at the size reported by fstat.
    if (spec.position == file_position::append) u->channel.seek(st.st_size);
    reg.units[unit] = u;
    iostat = iostat_ok;
    return u;
}

}  // namespace

namespace detail {

// An existing unit, console units included, is returned whatever form is asked for; implicit
// connection uses a default open_spec with only form set.
std::shared_ptr<unit_state> find_unit(int unit, bool implicit, int& iostat, file_form form) {
    registry& reg = the_registry();
    std::lock_guard lock(reg.mutex);
    iostat = iostat_ok;
    if (const auto it = reg.units.find(unit); it != reg.units.end()) return it->second;
    if (!implicit || unit < 0) {
        iostat = iostat_not_open;
        return nullptr;
    }
    open_spec spec;
    spec.form = form;
    return connect(reg, unit, spec, iostat);
}

// -1 is the byte layer's end of file; any other nonzero value is an I/O error.
int iostat_of_errno(int err) {
    if (err == 0) return iostat_ok;
    return err == -1 ? iostat_end : iostat_io_error;
}

}  // namespace detail

int open_unit(int unit, const open_spec& spec) {
    registry& reg = the_registry();
    std::lock_guard lock(reg.mutex);
    // The file already on this number is closed and kept first. If the new connection then fails,
    // a console number keeps its fresh console unit, and any other number is left unconnected.
    if (auto old = take_unit(reg, unit); old && old->kind == unit_kind::file) finish_unit(*old, true);
    int iostat = iostat_ok;
    connect(reg, unit, spec, iostat);
    return iostat;
}

int open_new_unit(const open_spec& spec, int* iostat) {
    registry& reg = the_registry();
    std::lock_guard lock(reg.mutex);
    int unit = first_new_unit;
    while (reg.units.count(unit)) --unit;
    int status = iostat_ok;
    const bool opened = connect(reg, unit, spec, status) != nullptr;
    if (iostat) *iostat = status;
    return opened ? unit : 0;
}

int close_unit(int unit, bool keep) {
    std::shared_ptr<unit_state> u;
    {
        registry& reg = the_registry();
        std::lock_guard lock(reg.mutex);
        const auto it = reg.units.find(unit);
        // Closing a console unit or an unconnected number does nothing.
        if (it == reg.units.end() || it->second->kind != unit_kind::file) return iostat_ok;
        u = take_unit(reg, unit);
    }
    // Flushing and closing run after the registry lock is released, so other lookups are not held
    // up while this file closes.
    return finish_unit(*u, keep);
}

void close_all_units() {
    std::vector<std::shared_ptr<unit_state>> closing;
    {
        registry& reg = the_registry();
        std::lock_guard lock(reg.mutex);
        closing = connected_files(reg);
        // Only units with files are taken, so a console number that was connected to a file goes
        // back to the console.
        for (const auto& u : closing) take_unit(reg, u->number);
    }
    // Every file is kept, and close results are dropped.
    for (const auto& u : closing) finish_unit(*u, true);
    console_flush();
}

void flush_unit(int unit) {
    int iostat = iostat_ok;
    const auto u = detail::find_unit(unit, false, iostat);
    if (!u) return;
    std::lock_guard lock(u->mutex);
    if (u->kind == unit_kind::console_output) console_flush();
    else if (u->kind == unit_kind::file) u->channel.flush();
}

void flush_all_units() {
    std::vector<std::shared_ptr<unit_state>> files;
    {
        registry& reg = the_registry();
        std::lock_guard lock(reg.mutex);
        files = connected_files(reg);
    }
    for (const auto& u : files) {
        std::lock_guard lock(u->mutex);
        u->channel.flush();
    }
    console_flush();
}

bool unit_opened(int unit) {
    registry& reg = the_registry();
    std::lock_guard lock(reg.mutex);
    return reg.units.count(unit) != 0;
}

std::optional<int> first_free_unit(int lo, int hi, bool from_top) {
    registry& reg = the_registry();
    std::lock_guard lock(reg.mutex);
    // hi - lo + 1 numbers are checked, and lo > hi gives nullopt at once. With lo 10, hi 12 and
    // from_top, the order is 12, 11, 10.
    for (int i = 0; i <= hi - lo; ++i) {
        const int unit = from_top ? hi - i : lo + i;
        if (!reg.units.count(unit)) return unit;
    }
    return std::nullopt;
}

unit_info inquire_unit(int unit) {
    unit_info info;
    int iostat = iostat_ok;
    const auto u = detail::find_unit(unit, false, iostat);
    if (!u) return info;
    std::lock_guard lock(u->mutex);
    info.opened = true;
    info.name = u->name;
    info.form = u->form;
    info.access = u->access;
    info.action = u->action;
    // The position is 1-based: a channel at byte 0 reports 1. Console units leave it unset.
    if (u->kind == unit_kind::file) info.position = u->channel.tell() + 1;
    return info;
}

file_info inquire_file(std::string_view name) {
    file_info info;
    const std::string path(trim_right(name));
    struct stat st {};
    // Trailing blanks are trimmed first; a blank name or a file that stat cannot find returns info
    // with nothing set.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return info;
    info.exists = true;
    info.size = static_cast<std::int64_t>(st.st_size);
    registry& reg = the_registry();
    std::lock_guard lock(reg.mutex);
    for (const auto& [number, u] : reg.units) {
        if (u->kind != unit_kind::file || u->device != st.st_dev || u->inode != st.st_ino) continue;
        info.opened = true;
        info.unit = number;
        std::lock_guard unit_lock(u->mutex);
        // When a unit has the file open, its channel size replaces stat's unless the channel size
        // is negative.
        if (const std::int64_t size = u->channel.size(); size >= 0) info.size = size;
        break;
    }
    return info;
}

std::string unique_file_name(std::string_view stem) {
    static std::atomic<long> counter{0};
    // Names take the form stem_pid_counter, for example "scratch_1234_1". lstat treats a dangling
    // symbolic link as taken, and only ENOENT counts as free.
    const std::string prefix = std::string(stem) + "_" + i0(::getpid()) + "_";
    for (;;) {
        std::string name = prefix + i0(++counter);
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT) return name;
    }
}

// Trailing blanks are trimmed; returns true only when unlink succeeds.
bool remove_file(std::string_view name) { return ::unlink(std::string(trim_right(name)).c_str()) == 0; }

}  // namespace tallix
