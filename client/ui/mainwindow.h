#pragma once

#include "clientsettings.h"
#include "stationdialogue.h"
#include "lineframer.h"
#include "messageseam.h"
#include "question.h"

#include <QFont>
#include <QImage>
#include <QMainWindow>
#include <QTcpSocket>
#include <array>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace client {

class ClickLabel;
class PaintBox;
class PictureBox;
class PictureFetch;

/// The examinee's station: one window that runs the dialogue with the server, from the greeting to
/// the last result, shows each question with its answer controls, counts time limits down and sends
/// the answers. Controls keep their designed places; they are public, as a designed form's are, so
/// that a driver can reach them.
class TMainWindow : public QMainWindow {
    Q_OBJECT
  public:
    /// Reads the settings file at once; a failure is told through the seam when the window is first
    /// shown. Without a seam the window shows real message boxes.
    explicit TMainWindow(std::unique_ptr<MessageSeam> seam = nullptr,
                         const std::string& settingsPath = "client.ini", QWidget* parent = nullptr);
    ~TMainWindow() override;

    /// Overrides the server's address from the settings.
    void SetServer(const QString& host, quint16 dialoguePort, quint16 picturePort);
    /// Overrides the tick of the time display, the pause before a per-question expiry sends and the
    /// time a picture may take (1000, 1000 and 10000 ms).
    void SetTimings(int tickMs, int expiryPauseMs, int pictureTimeoutMs);

    const TSettings& Settings() const { return m_settings; }
    const QFont& TextFont() const { return m_textFont; }
    const QFont& VarsFont() const { return m_varsFont; }
    const TQuestion& Question() const { return m_question; }
    /// Picture slot 1..22 of the question shown; a null image for a picture that failed.
    const QImage& Picture(int slot) const { return m_pictures[slot]; }
    int32_t Kind() const { return m_question.Kind; }
    QString StatusText() const;

    /// The answer part of the answer line, read from the answer controls.
    std::string AnswerBody() const;

    /// Handles one received dialogue line.
    void processmessage(const std::string& line);

    QPushButton* Connect2Server;
    QLabel* StatusBar1;
    QLabel* Label1;
    QLineEdit* ChoovakName;
    QPushButton* Button1;
    QLabel* Label10;
    QLabel* Label2;
    QLabel* QuestionText;
    QGroupBox* GroupBox1;
    QLabel* Header1;
    QLabel* Header2;
    QLineEdit* ContinueEdit;
    PaintBox* PaintBox1;
    QGroupBox* GroupBox2;
    PictureBox* Image1;
    QLabel* Label9;
    QLabel* Label8;
    QPushButton* Button4;
    QPushButton* Button2;
    QGroupBox* TimeGroupBox;
    QLabel* TimeLeftLabel;
    QLabel* Label3;
    QLabel* Label5;
    QLabel* Label4;
    QLabel* Label6;
    QLabel* NextTest;
    QPushButton* Button3;
    QAction* N3;
    QAction* N4;
    QTimer* TestTime;
    QTcpSocket* ClientSocket;

    struct TChoiceRow {
        ClickLabel* Text = nullptr;
        QLabel* Number = nullptr;
        QCheckBox* Check = nullptr;
    };
    struct TMatchRow {
        QLabel* Text = nullptr;
        QLabel* Label = nullptr;
        QPushButton* Button = nullptr;
    };
    // Rows 1..11; element 0 unused. Built when the window is first shown.
    std::array<TChoiceRow, Limits::MaxItems + 1> ChoiceRows{};
    std::array<PictureBox*, Limits::MaxItems + 1> ChoiceImages{};
    std::array<TMatchRow, Limits::MaxItems + 1> LeftRows{};
    std::array<TMatchRow, Limits::MaxItems + 1> RightRows{};
    std::array<PictureBox*, Limits::MaxItems + 1> LeftImages{};
    std::array<PictureBox*, Limits::MaxItems + 1> RightImages{};

  Q_SIGNALS:
    void StatusChanged(const QString& text);

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormCreate();
    void FormShow();
    void CreateChoiceRow(int i);
    void CreateMatchRow(int i, bool left);
    void ApplyFonts();

    // Dialogue
    void Connect2ServerClick();
    void ClientSocketConnecting(QAbstractSocket::SocketState state);
    void ClientSocketConnect();
    void ClientSocketRead();
    void ClientSocketDisconnect();
    void ClientSocketError(QAbstractSocket::SocketError error);
    void ProcessPendingLines();
    void ProtocolError();
    void OfferNewStart();
    void Send(const std::string& line);
    void SetStatus(const QString& text);
    void Button1Click();
    void Button2Click();
    void SendAnswer();
    void Button3Click();
    void N3Click();
    void N4Click();
    void ShowThemes();
    void ShowResults(const TResult& result);
    bool ResultScreenShown() const;

    // Question presentation
    void FetchPictures();
    void PicturesFetched(const QList<QByteArray>& replies, const QList<bool>& complete);
    void FreePictures();
    void StartQuestion(int32_t number, int32_t total, const std::string& name);
    void ShowQuestion(int32_t number, int32_t total, const std::string& name);
    void ShowItem(QLabel* text, PictureBox* image, const std::string& item, int32_t mark, int& picture);
    void ClearQuestion();
    void ResetQuestion();
    void ShowQuestionPanels(bool visible);
    void ClearCanvas(PictureBox* canvas);

    // Answer input
    void cbOnClick();
    void edOnClick(int tag);
    void ImageOnClick(int tag);
    bool bb1DragOver(int right) const;
    void bb0EndDrag(int left, int right);
    void bb1OnClick(int right);
    void PaintBox1Paint(QPainter& painter);
    void ContinueEditChange();
    void Button4Click();
    void DrawAllLinks();
    void ShowLinksText();
    int RightButtonAt(const QPointF& globalPos) const;
    void EndDrag(const QPointF& globalPos);
    void UpdateAppFilter();

    // Time limits
    void StartTestTime();
    void StartQuestionTime();
    void TestTimeTimer();
    void ShowTimeLeft(int32_t seconds);
    void SetInputBlocked(bool blocked);

    std::unique_ptr<MessageSeam> m_seam;
    PictureFetch* m_fetch;
    TSettings m_settings;
    std::string m_settingsError;
    QFont m_textFont;
    QFont m_varsFont;
    bool m_poolBuilt = false;
    int m_expiryPauseMs = 1000;

    // Dialogue state
    uint8_t ProtocolState = 0;
    LineFramer ReceiveBuffer{Limits::DialogueBufferLimit};
    Themes m_themes;
    int32_t ThemeCount = 0;
    int32_t TestIndex = 1;
    int32_t QuestionNo = 0;
    int32_t QuestionTotal = 0;
    int32_t TimeRule = 0;
    int32_t TimeLimit = 0;
    bool TimeUp = false;
    std::string ExamineeName;
    bool m_connected = false;
    bool m_closingOnPurpose = false;
    bool m_fetching = false;     // dialogue lines wait while a question's pictures load
    bool m_questionOpen = false; // a question is shown and its answer not yet sent

    // Question shown
    TQuestion m_question;
    std::vector<std::string> PictureNames;
    std::array<QImage, Limits::MaxQuestionPictures + 1> m_pictures; // [1..22]
    int32_t NextOrder = 1;
    int32_t SecondsLeft = 0;

    // A matching drag in progress: the left item being dragged, 0 for none.
    int m_dragSource = 0;
    bool m_inputBlocked = false;
    bool m_appFilterInstalled = false;
};

} // namespace client
