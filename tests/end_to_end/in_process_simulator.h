// gaugesim's gauges served by this test process itself, with OMBRIX_SIMULATOR naming them for the
// object's life: the library in the same process reaches them through its simulator backend, and
// the test can wait on the gauges' events.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gaugesim/sim_server.h"

namespace end_to_end_test {

class InProcessSimulator {
public:
    // One gauge per --gauge option; an option that gaugesim refuses fails the test.
    explicit InProcessSimulator(const std::vector<std::string>& gauge_options);
    ~InProcessSimulator();
    InProcessSimulator(const InProcessSimulator&) = delete;
    InProcessSimulator& operator=(const InProcessSimulator&) = delete;

    const std::string& socket_path() const { return server_->path(); }
    ombrix::gaugesim::GaugeDevice& gauge(size_t index) { return server_->gauge(index); }
    // Plugs gauge `index` in or pulls it out, as its schedule would.
    void attach(size_t index) { server_->attach(index); }
    void detach(size_t index) { server_->detach(index); }

private:
    std::unique_ptr<ombrix::gaugesim::SimServer> server_;
    std::optional<std::string> previous_;
};

}  // namespace end_to_end_test
