// Text and environment utilities: case, field splitting, paths and the
// temporary directory.
#include <algorithm>

#include "model/file_utils.h"
#include "platform/process.h"
#include "platform/text.h"

namespace tallix::model {

namespace {

// The variable's value when it is set and not blank.
std::optional<std::string> non_blank_environment(std::string_view name, std::size_t width) {
    env_value v = get_environment(name, width);
    // An unset variable and a blank value both give nullopt; a value that is kept is not trimmed.
    if (!v.exists || trim_right(v.value).empty()) return std::nullopt;
    return std::move(v.value);
}

}  // namespace

std::string to_upper(std::string_view text) { return tallix::to_upper(text); }
std::string to_lower(std::string_view text) { return tallix::to_lower(text); }

// Every slot of fields is filled, so count always ends at fields.size(); slots past the end of the
// text get a blank value at their own width.
void split_fields(std::string_view text, std::int32_t& count, std::span<std::string> fields, char delimiter) {
    count = 0;
    std::string work(text);
    for (std::string& field : fields) {
        // Consumed text is blanked rather than erased, so left-adjusting skips it and any leading
        // blanks of the next field.
        work = adjustl(work);
        const std::size_t at = work.find(delimiter);
        // Without a delimiter the field is the rest of the text; a leading
        // delimiter gives an empty field.
        const std::size_t length = at == std::string::npos ? work.size() : at;
        field = fit(std::string_view(work).substr(0, length), field.size());
        // The delimiter itself is blanked too, so the next find starts past it.
        const std::size_t blanked = at == std::string::npos ? work.size() : at + 1;
        std::fill(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(blanked), ' ');
        ++count;
    }
}

char path_separator() {
    constexpr std::size_t width = 256;
    // The first variable that decides wins; within one "/" wins over "\".
    if (const auto path = non_blank_environment("PATH", width)) {
        if (path->find('/') != std::string::npos) return '/';
        if (path->find('\\') != std::string::npos) return '\\';
    }
    if (const auto windir = non_blank_environment("windir", width)) {
        if (windir->find('\\') != std::string::npos) return '\\';
    }
    if (const auto home = non_blank_environment("HOME", width)) {
        if (home->find('/') != std::string::npos) return '/';
        if (home->find('\\') != std::string::npos) return '\\';
    }
    return '/';
}

std::string join_path(std::string_view directory, std::string_view file) {
    // Room for both parts plus one separator; the result is fitted to that width.
    const std::size_t length = directory.size() + file.size() + 1;
    if (trim_right(directory).empty()) return fit(trim_right(file), length);
    const char separator = path_separator();
    std::string_view dir = trim_right(directory);
    // A trailing separator is dropped so none is doubled, turning "tmp/" and "f" into "tmp/f"; a
    // one-character directory is kept as it is.
    if (dir.size() > 1 && dir.back() == separator) dir.remove_suffix(1);
    std::string joined(dir);
    joined.push_back(separator);
    joined.append(trim_right(file));
    return fit(joined, length);
}

void temp_dir(std::string& directory) {
    constexpr std::size_t width = 512;
    // The first non-blank variable among TMPPATH, TEMP and TMP, in that order, is left-adjusted
    // and fitted to directory's existing width; when none is set, directory becomes all blanks of
    // that width.
    for (const std::string_view name : {"TMPPATH", "TEMP", "TMP"}) {
        if (const auto value = non_blank_environment(name, width)) {
            directory = fit(adjustl(*value), directory.size());
            return;
        }
    }
    directory.assign(directory.size(), ' ');
}

}  // namespace tallix::model
