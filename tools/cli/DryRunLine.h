#pragma once
// The serial line of a dry run: it opens without a device, takes every byte
// it is given, answers nothing and never fails. What becomes of the bytes is
// the subclass's: printed, or kept.

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/SerialLine.h"

class DryRunLine : public korvel::SerialLine {
public:
    bool open(const std::string&) override { return m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool setQueues(std::uint32_t, std::uint32_t) override { return true; }
    bool purge(unsigned) override { return true; }
    bool counts(std::uint32_t& input, std::uint32_t& output) override
    {
        input = output = 0;
        return true;
    }
    bool configure(const korvel::LineSettings&) override { return true; }
    bool setTimeouts(const korvel::LineTimeouts&) override { return true; }
    bool read(std::uint8_t*, std::size_t, std::size_t& got) override
    {
        got = 0;
        return true;
    }
    bool write(const std::uint8_t* src, std::size_t n, std::size_t& written) override
    {
        take(src, n);
        written = n;
        return true;
    }
    void waitReadable(int) override {}
    korvel::LineFailure failure() const override { return korvel::LineFailure::None; }
    std::string failureDetail() const override { return {}; }

protected:
    virtual void take(const std::uint8_t* src, std::size_t n) = 0;

private:
    bool m_open = false;
};
