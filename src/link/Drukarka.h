#pragma once
// DrukarkaClass: the printer object. Owns the serial port, the result buffer
// of its queries and the exchange log; builds printer frames (ESC P, payload
// in Mazovia, checksum, ESC \), runs the one-byte status queries, sends
// ready-made sequences with the ENQ handshake, and the printer commands.
// Command texts and header/receipt texts are CP1250 bytes.
// Drukarka.cpp holds the object, its frames, one-byte queries and queries,
// DrukarkaCommands.cpp the commands without answer, PrinterAnswers.* the
// pure parsers of the answers.

#include <cstdint>
#include <string>
#include <vector>

#include "link/Fastcom.h"
#include "link/Ibuffer.h"
#include "link/Loging.h"
#include "link/PrinterAnswers.h"

namespace korvel::history {
class ServiceObserver;
}

struct HeaderLineType {
    std::string text;           // CP1250
    std::int32_t attribute = 0; // 1 double width, 2 centred
};

struct ReceiptLineType {
    std::int64_t first = 0;
    std::int64_t second = 0;
    std::string name; // CP1250
    double quantity = 0;
    char vatLetter = 'A';
    double price = 0;
    double extra = 0;
};

struct ReceiptEndType {
    std::int64_t first = 1;
    std::int64_t second = 0; // not sent
    std::int64_t third = 0;
    std::string code;
    std::string footer[4];
    double amount[3] = {0, 0, 0};
};

class DrukarkaClass {
public:
    DrukarkaClass();
    ~DrukarkaClass();
    DrukarkaClass(const DrukarkaClass&) = delete;
    DrukarkaClass& operator=(const DrukarkaClass&) = delete;

    // Object and port.
    void SetPort(const char* name, int speed);
    void Reset();
    bool OpenPort();
    bool ClosePort();
    const char* PortName() const { return m_portName.c_str(); }
    int Speed() const { return m_speed; }
    int ModelCode() const { return m_modelCode; }
    int ModelVariant() const { return m_modelVariant; }
    // For a caller that knows the model without asking it (korvel-cli vat --variant).
    void SetModelVariant(int variant) { m_modelVariant = variant; }
    LoggingClass& Log() { return m_log; }
    FastCom& Port() { return m_port; }
    void SetQuestionAnswer(bool on)
    {
        m_userQuestionAnswer = on;
        syncQuestionAnswer();
    }
    bool QuestionAnswer() const { return m_userQuestionAnswer; }
    // The service history that records what is done with this printer (none by default).
    korvel::history::ServiceObserver* Observer() const { return m_observer; }
    void SetObserver(korvel::history::ServiceObserver* observer) { m_observer = observer; }
    // While the history records an operation every question and answer line is
    // made for the log's recorder; the log's targets still get only the lines
    // the question/answer switch lets through.
    void SetRecordingLines(bool on)
    {
        m_recordingLines = on;
        syncQuestionAnswer();
    }
    bool RecordingLines() const { return m_recordingLines; }
    iBuffer& Result() { return m_result; }
    // One exchange at a time per printer object: a handler that would start an
    // exchange while this is set does nothing. PrinterExchange holds it.
    bool InExchange() const { return m_inExchange; }
    void SetInExchange(bool on) { m_inExchange = on; }
    bool& ExchangeFlag() { return m_inExchange; }
    // Held by a procedure that lets the window take clicks between its
    // exchanges (the fiscalization's questions), so it never runs twice.
    bool& ProcedureFlag() { return m_inProcedure; }

    // Frame and one-byte queries.
    bool SendFrame(iBuffer& payload);
    bool SendFrameNoChecksum(iBuffer& payload);
    bool SendCommand(const char* text);
    std::int8_t QueryDLE();
    std::int8_t QueryENQ();
    void SendBEL();
    bool SendSequence(const iBuffer& bytes, int limit);
    bool ReadAnswer(char* destination, int size);

    // Commands without answer.
    bool DailyReport(int n, const char* date);
    bool PeriodicReport(const char* from, const char* to, int kind);
    bool GoodsQuery(int mode, const char* name, char vatLetter);
    bool GoodsPrint(int n);
    bool ReceiptStart(int n);
    bool SetNip(int first, const char* text);
    bool SetHeader(const std::vector<HeaderLineType>& header);
    bool ReceiptLine(const ReceiptLineType& line);
    bool ReceiptEnd(const ReceiptEndType& end);
    bool SetVatRates(const double rates[7]);
    bool SetClock(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                  std::int64_t minute, std::int64_t second);
    bool SetClockText(const char* text);

    // Queries: the result text lives in the result buffer until the next query.
    const char* ReadClock();
    const char* Identify(int form);
    const char* ReadStatus(int command, int selector);

    // "%02d;%02d;%02d" of the date text's year, month and day.
    const char* DateParams(const char* date);

    // Reads a frame answer (up to ESC \ or `silenceMs` of silence) and logs
    // it; false when the port is not open.
    bool ReadReply(iBuffer& answer, int silenceMs);
    // The raw answer of the last query (ReadClock, Identify, ReadStatus).
    const iBuffer& LastAnswer() const { return m_answer; }

private:
    void syncQuestionAnswer()
    {
        m_questionAnswer = m_userQuestionAnswer || m_recordingLines;
        m_log.SetTargetsMuted(m_recordingLines && !m_userQuestionAnswer);
    }
    void logQuestion(const iBuffer& bytes);
    void logAnswer(const iBuffer& answer);
    void logNoAnswer();
    std::string linePrefix() const;
    const char* setResult(const std::string& text);
    // Waits up to polls x pauseMs for the one-byte answer to `query`.
    std::int8_t queryByte(std::uint8_t query, int polls, int pauseMs);

    int m_modelCode = 0;
    int m_modelVariant = 0;
    std::string m_portName; // at most 127 characters
    int m_speed = 9600;
    iBuffer m_result;
    LoggingClass m_log;
    bool m_questionAnswer = false;
    FastCom m_port;
    std::string m_tag1;
    std::string m_tag2;
    std::string m_dateParams;
    bool m_inExchange = false;
    bool m_inProcedure = false;
    iBuffer m_answer;
    bool m_userQuestionAnswer = false;
    bool m_recordingLines = false;
    korvel::history::ServiceObserver* m_observer = nullptr;
};
