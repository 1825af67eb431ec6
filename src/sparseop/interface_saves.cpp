// Saving and restoring a compact factorisation: in memory (the permanent
// segments and the package state, kept with the order, the size and the
// pattern they belong to) and in a file ("morvel90.fac" on a private stream,
// or a caller's unit).
#include "platform/text.h"
#include "platform/units.h"
#include "sparseop/interface_detail.h"
#include "sparseop/morvel_detail.h"

namespace tallix::sparseop::interface_detail {
namespace {

// A caller's unit (1 or more), opened on "fort.<unit>" for the transfer when
// it is not connected, and closed again afterwards.
struct caller_unit {
    int unit;
    bool opened_here = false;
    caller_unit(int u, file_status status) : unit(u) {
        if (unit < 1 || unit_opened(unit)) return;
        open_spec spec;
        spec.form = file_form::unformatted;
        spec.status = status;
        opened_here = open_unit(unit, spec) == 0;
    }
    // After a save: a unit opened here is closed, and a failed final write stops.
    void close_written() {
        if (!opened_here) return;
        opened_here = false;
        morvel_detail::close_written_or_stop(unit, "fort." + i0(unit));
    }
    ~caller_unit() {
        if (opened_here) close_unit(unit);
    }
    caller_unit(const caller_unit&) = delete;
    caller_unit& operator=(const caller_unit&) = delete;
};

void replace_work(std::int32_t words) {
    morvel90_state& s = state4();
    s.work.release();
    s.work_size = words;
    s.work = word_buffer(words);
}

}  // namespace

void rewind_saved_unit(int unit) {
    if (const int status = rewind_unit(unit))
        stop("ERROR: write to unit " + i0(unit) + " failed with status " + i0(status));
}

int open_factor_file(file_status status, bool numbered) {
    open_spec spec;
    spec.file = std::string(factor_file);
    spec.form = file_form::unformatted;
    spec.status = status;
    if (numbered) {
        const std::optional<int> unit = first_free_unit(1000, 9999, true);
        return unit && open_unit(*unit, spec) == 0 ? *unit : 0;
    }
    int iostat = 0;
    return open_new_unit(spec, &iostat);
}

outcome compact_save_memory(call4& c) {
    morvel90_state& s = state4();
    compact_copy& copy = s.copy;
    copy.saved_work = {};
    copy.held = false;
    morvel_args measure = standard_driver_args(c, 72);
    measure.nwork = 1;
    const outcome need = run_driver(measure);
    if (need.code != 7201) return need;
    copy.saved_work.assign(static_cast<std::size_t>(need.size_needed / 2 + 1), 0);
    s.saved_work_size = s.work_size;
    morvel_args save = standard_driver_args(c, 72);
    save.saved_words = copy.saved_work;
    save.saved_state = copy.saved_package_state;
    const outcome o = run_driver(save);
    if (o.code == 0) {
        copy.held = true;
        copy.order = c.matrix.n;
        copy.work_size = s.work_size;
        copy.ordered = c.t.ordered;
    }
    return o;
}

outcome compact_restore_memory(call4& c) {
    morvel90_state& s = state4();
    compact_copy& copy = s.copy;
    if (!copy.held) {
        print("MORVEL90: no intermediate results");
        return {.judged = false};
    }
    if (c.matrix.n != copy.order) {
        print("MORVEL90: saved factorization has another order");
        stop();
    }
    replace_work(copy.work_size);
    morvel_args restore = standard_driver_args(c, 73);
    restore.saved_words = copy.saved_work;
    restore.saved_state = copy.saved_package_state;
    const outcome o = run_driver(restore);
    copy.saved_work = {};
    copy.held = false;
    c.restored = o.code == 0;
    c.t.ordered = copy.ordered;
    return o;
}

outcome compact_save_file(call4& c) {
    morvel90_state& s = state4();
    s.saved_work_size = s.work_size;
    morvel_args save = standard_driver_args(c, 74);
    if (c.unit >= 1) {
        caller_unit u(c.unit, file_status::replace);
        rewind_unit(c.unit);
        save.iout = save.ioor = c.unit;
        const outcome o = run_driver(save);
        rewind_saved_unit(c.unit);
        u.close_written();
        return o;
    }
    const int unit = open_factor_file(file_status::replace);
    if (unit == 0) {
        print("MORVEL90: cannot open morvel90.fac");
        stop();
    }
    save.iout = save.ioor = unit;
    const outcome o = run_driver(save);
    morvel_detail::close_written_or_stop(unit, factor_file);
    return o;
}

outcome compact_restore_file(call4& c) {
    morvel90_state& s = state4();
    const bool own_file = c.unit < 1;
    int unit = c.unit;
    if (own_file) {
        unit = open_factor_file(file_status::old);
        if (unit == 0) {
            print("MORVEL90: no intermediate results");
            return {.code = 1, .task = 75};
        }
    }
    const caller_unit connected(own_file ? 0 : c.unit, file_status::old);
    rewind_unit(unit);
    // The factorisation is read into a work vector of its own, which
    // replaces the current one only once the load has succeeded: a refused
    // file leaves the factorisation in use as it was.
    std::int32_t words = s.saved_work_size;
    word_buffer work(words);
    auto load = [&] {
        morvel_args a = standard_driver_args(c, 75);
        a.iout = a.ioor = unit;
        a.nwork = words;
        a.work = work.span();
        return run_driver(a);
    };
    outcome o = load();
    if (o.code == 7501) {
        // A file written for a larger work vector than the one recorded here
        // (another process, or a later save in memory): read it again into
        // a vector of the size it needs.
        words = o.size_needed;
        work = word_buffer(words);
        rewind_unit(unit);
        o = load();
    }
    if (o.code == 0) {
        s.work = std::move(work);
        s.work_size = words;
    }
    if (own_file) close_unit(unit, o.code != 0);  // the file goes once it has been read back
    else rewind_unit(unit);
    if (o.code == -5) {
        print("MORVEL90: factor file does not fit the matrix");
        stop();
    }
    if (o.code == -6) {
        print("MORVEL90: factor file was saved for another matrix");
        stop();
    }
    c.restored = o.code == 0;
    if (c.restored) c.t.ordered = print_of(c.matrix);  // the package has compared their prints
    return o;
}

}  // namespace tallix::sparseop::interface_detail
