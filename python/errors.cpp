// Failures become instances of ombrix.Error's subclasses. The classes are plain Python (in
// ombrix/_errors.py, with the one table from kind to class), so that they can be caught,
// subclassed and documented like any other; the native part only asks that module for the
// instance to raise, by the kind's name.
#include <exception>
#include <thread>

#include "inspection/results/judging.h"
#include "platform/events.h"
#include "python/bindings.h"

namespace ombrix::python {

namespace {

// How often the waiting thread looks for signals.
constexpr uint32_t kTickMs = 100;

}  // namespace

void BindErrors(py::module_& module) {
    py::list kinds;
    for (const inspection::ErrorKind kind : inspection::kErrorKinds) {
        kinds.append(py::str(std::string(inspection::ErrorKindName(kind))));
    }
    module.attr("error_kinds") = kinds;
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const Failure& failure) {
            const inspection::Error& error = failure.error();
            try {
                const py::object raised =
                    py::module_::import("ombrix._errors")
                        .attr("error_for")(std::string(inspection::ErrorKindName(error.kind)),
                                           error.message,
                                           error.code ? py::object(py::int_(*error.code))
                                                      : py::object(py::none()));
                PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(raised.ptr())), raised.ptr());
            } catch (py::error_already_set& lookup) {
                // The package itself is broken: its own error says more than ours would.
                lookup.restore();
            }
        }
    });
}

inspection::Job JobNamed(const std::vector<std::pair<std::string, std::string>>& fields) {
    inspection::Job job;
    for (const auto& [key, value] : fields) {
        if (inspection::Status set = inspection::SetJobField(job, key, value); !set) {
            throw Failure(std::move(set).error());
        }
    }
    return job;
}

inspection::UnitSystem UnitsNamed(const std::string& name) {
    if (name == "metric") return inspection::UnitSystem::Metric;
    if (name == "imperial") return inspection::UnitSystem::Imperial;
    throw Failure(inspection::ErrorKind::Usage,
                  "units takes \"metric\" or \"imperial\", not \"" + name + "\"");
}

std::vector<inspection::verdicts::RuleRequest> RulesNamed(const std::vector<std::string>& names) {
    std::vector<inspection::verdicts::RuleRequest> rules;
    for (const std::string& name : names) {
        inspection::verdicts::RuleRequest request;
        std::string error;
        if (!inspection::verdicts::ParseRuleRequest(name, request, error)) {
            throw Failure(inspection::ErrorKind::Usage, error);
        }
        rules.push_back(request);
    }
    return rules;
}

void RunWatched(const std::function<void(const inspection::CancelToken&)>& work,
                const std::function<void()>& tick) {
    inspection::CancelSource source;
    const platform::Event done = platform::Event::create(platform::ResetMode::Manual);
    if (!done) {
        throw Failure(inspection::ErrorKind::TransferFailed, "cannot make the events a wait needs");
    }
    std::exception_ptr failed;
    std::optional<py::error_already_set> raised;  // a KeyboardInterrupt, or tick's error
    {
        const py::gil_scoped_release unlocked;
        std::thread worker([&] {
            try {
                work(source.Token());
            } catch (...) {
                failed = std::current_exception();
            }
            done.set();
        });
        for (;;) {
            const platform::WaitResult woken = platform::wait_any({done.waitable()}, kTickMs);
            if (woken.status == platform::WaitStatus::Signalled) break;
            if (raised) continue;  // stopping: nothing more to hand over
            const py::gil_scoped_acquire locked;
            if (PyErr_CheckSignals() != 0) {
                raised.emplace();
                source.Cancel();
                continue;
            }
            if (!tick) continue;
            try {
                tick();
            } catch (py::error_already_set& error) {
                raised.emplace(std::move(error));
                source.Cancel();
            }
        }
        worker.join();
    }
    // The work was asked to stop; it ended however it could. What was asked raises.
    if (raised) throw std::move(*raised);
    if (failed) std::rethrow_exception(failed);
}

}  // namespace ombrix::python
