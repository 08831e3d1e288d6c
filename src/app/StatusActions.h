#pragma once
// Bodies of the main window's status menu handlers: the one-byte ENQ and DLE
// queries shown in the information window, the bell, the full status request
// (its answer reaches the technician through the exchange log) and the error
// dictionary. Each exchange opens the printer's port and closes it again; a
// handler called while the printer object is in an exchange does nothing.

class DrukarkaClass;
class TInfoForm;
class TErrorForm;

void ShowEnqStatus(DrukarkaClass& printer, TInfoForm& info);
void ShowDleStatus(DrukarkaClass& printer, TInfoForm& info);
void RingBell(DrukarkaClass& printer);
void RequestFullStatus(DrukarkaClass& printer);
// Shows the dictionary, or brings it forward when it is already visible.
void ShowErrorDictionary(TErrorForm& form);
