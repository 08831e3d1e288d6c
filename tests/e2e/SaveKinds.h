#pragma once
// The file each save kind of the kill-loop helper writes, shared by the
// helper (tests/e2e/SaveLoop.cpp) and the test that checks its files.

#include <string>

namespace korvel::test {

inline std::string SaveFileOf(const std::string& kind)
{
    if (kind == "config")
        return "config.kvl";
    if (kind == "commap")
        return "ports.kvl";
    if (kind == "sek")
        return "sekwencja.sek";
    if (kind == "bin")
        return "sekwencja.bin";
    if (kind == "roll")
        return "rolka.txt";
    if (kind == "entity")
        return "podmiot.pod";
    if (kind == "source")
        return "zrodlo.txt";
    if (kind == "compiled")
        return "zrodlo.bin";
    if (kind == "monitor")
        return "Listing.log";
    return "history.sqlite";
}

} // namespace korvel::test
