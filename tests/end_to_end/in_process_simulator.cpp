/*
 * Turns the gauge options into configurations, serves them on a listening socket and points the
 * environment variable at that socket's path. Destruction restores the variable before it stops
 * the server, so no later lookup is led to a stopped one.
 */
#include "in_process_simulator.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include "gaugesim/gauge_option.h"
#include "platform/posix/sim_protocol.h"

namespace end_to_end_test {

InProcessSimulator::InProcessSimulator(const std::vector<std::string>& gauge_options) {
    std::vector<ombrix::gaugesim::GaugeConfig> gauges;
    for (const std::string& option : gauge_options) {
        ombrix::gaugesim::GaugeConfig config;
        std::string error;
        EXPECT_TRUE(ombrix::gaugesim::parse_gauge_option(option, config, error)) << option << ": " << error;
        gauges.push_back(std::move(config));
    }
    std::string error;
    auto socket = ombrix::gaugesim::ListeningSocket::open("", error);
    // Thrown before the variable is touched: a constructor that throws runs no destructor, so
    // nothing would put it back.
    if (!socket) throw std::runtime_error("gaugesim socket: " + error);
    server_ = std::make_unique<ombrix::gaugesim::SimServer>(std::move(*socket), std::move(gauges));
    const char* variable = ombrix::gaugesim::protocol::kSocketEnvironmentVariable;
    // Copied before setenv, which may invalidate getenv's pointer.
    if (const char* old = getenv(variable)) previous_ = old;
    setenv(variable, server_->path().c_str(), 1);
}

InProcessSimulator::~InProcessSimulator() {
    const char* variable = ombrix::gaugesim::protocol::kSocketEnvironmentVariable;
    if (previous_) {
        setenv(variable, previous_->c_str(), 1);
    } else {
        unsetenv(variable);
    }
    server_->stop();
}

}  // namespace end_to_end_test
