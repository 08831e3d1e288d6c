#pragma once
// The virtual printer behind the fake line, in virtual time: FakePorts hands
// the tool's bytes to it and takes its answers when they are due.
//
//   korvel::test::VirtualClock clock;
//   korvel::test::FakePorts ports(clock);
//   korvel::test::SimPeer printer({.model = korvel::sim::Model::Qx7, .fiscal = true});
//   ports.add("com3", &printer);

#include "FakeLine.h"
#include "lib/VirtualPrinter.h"

namespace korvel::test {

class SimPeer : public LinePeer {
public:
    explicit SimPeer(sim::PrinterOptions options = {}) : m_printer(std::move(options)) {}
    sim::VirtualPrinter& printer() { return m_printer; }
    sim::VirtualPrinter* operator->() { return &m_printer; }

    void opened(const std::string& name) override;
    void closed() override;
    void configured(const LineSettings& settings) override;
    void received(const std::uint8_t* data, std::size_t n, std::int64_t now) override;
    std::size_t available(std::int64_t now) override;
    std::size_t take(std::uint8_t* dst, std::size_t n, std::int64_t now) override;
    std::int64_t nextArrival(std::int64_t now) override;
    bool hungUp(std::int64_t now) override;

private:
    sim::VirtualPrinter m_printer;
};

} // namespace korvel::test
