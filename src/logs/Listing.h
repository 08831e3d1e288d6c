#pragma once
// TListingForm ("Monitor"): the log monitor. The main printer object's
// exchange log appends its lines here (TextAreaSink); while the window is
// shown the printer object's question/answer switch is on, so every frame
// and answer flows in. Each line is shown with its time and direction, as
// text or (menu "&Hex") with its bytes in hexadecimal; "Za&pisz" writes the
// lines alone, CP1250 with CR LF, atomically. "&Nagrywaj" records the whole
// exchange of every port opened meanwhile to a file that korvel-sim can
// replay.
//
// The monitor keeps at most kMonitorLineCap lines (the oldest go first); its
// text area (MonitorView) paints only the lines in sight, so appending never
// lays out the lines already shown.

#include <string>

#include "logs/MonitorLines.h"
#include "shell/SecondaryForm.h"

class QAction;
class MonitorView;

class TListingForm : public SecondaryForm {
    Q_OBJECT
public:
    explicit TListingForm(QWidget* parent = nullptr);
    ~TListingForm() override;
    // The text area: the kept lines, shown with time and direction.
    MonitorView* EEkran() const { return m_screen; }

    // One line of the exchange log (UTF-8), shown or hidden alike.
    void AddLine(const std::string& line);
    const korvel::MonitorLines& Lines() const { return m_lines; }
    bool HexView() const { return m_hex; }
    bool Recording() const { return m_recording; }

public slots:
    void Koniec1Click();
    void Zapisz1Click();
    void Wyczy1Click();
    void HexClick();
    void NagrywajClick();

protected:
    void FormShow() override;
    void FormResize() override;
    void FormClose() override;

private:
    void clearScreen();
    void stopRecording();

    MonitorView* m_screen = nullptr;
    QAction* m_hexAction = nullptr;
    QAction* m_recordAction = nullptr;
    korvel::MonitorLines m_lines;
    bool m_hex = false;
    bool m_recording = false;
    // Set by the first show, once the bounds have been restored or centred.
    bool m_placed = false;
};
