#pragma once
// The main window's connection state as a plain double: named fields, scripted
// dialogs, the main printer object and counters of the calls it receives.

#include <string>

#include "FieldMap.h"
#include "ScriptedDialogs.h"
#include "connection/Fiscalbiblio.h"

namespace korvel::test {

class TestWindow : public ConnectionState {
public:
    TestWindow() : fields(FieldMap::readoutNames())
    {
        fields.add("ComboCom");
        fields.add("AktualnyCom");
    }
    std::string& PortName() override { return portName; }
    int& Speed() override { return speed; }
    bool& FiscalFlag() override { return fiscal; }
    char& PrinterGeneration() override { return generation; }
    DrukarkaClass& Printer() override { return printer; }
    korvel::Form& Fields() override { return fields; }
    korvel::Dialogs& Dialogs() override { return dialogs; }
    std::string Caption() override { return "Serwis drukarek"; }
    void ApplyFiscalFlag() override { ++fiscalApplied; }
    void ConnectLog() override { ++logConnected; }

    std::string portName;
    int speed = 9600;
    bool fiscal = false;
    char generation = '1';
    DrukarkaClass printer;
    FieldMap fields;
    ScriptedDialogs dialogs;
    int fiscalApplied = 0;
    int logConnected = 0;
};

} // namespace korvel::test
