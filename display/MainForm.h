#pragma once

#include "Vantrel.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QTimer;

namespace display {

class DisplaySimulator;
class ElidedLabel;
class PortComboBox;
class Prompts;

// The port list's entry for the built-in display simulator.
inline constexpr char simulatorPortName[] = "Simulador";

// The display test window: one button per command of the display component.
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    // prompts (not owned, must outlive the window) defaults to real message boxes; vantrel
    // defaults to a component on the program's folders.
    explicit TMainForm(QWidget *parent = nullptr, Prompts *prompts = nullptr,
                       std::unique_ptr<TVantrel> vantrel = nullptr);
    ~TMainForm() override;

    void botonInitPortClick();
    void botonClearClick();
    void botonSelfTestClick();
    void botonInitClick();
    void botonShowHoraClick();
    void botonPonHoraClick();
    void TimerHoraTimer();
    void botonSetModeClick();
    void botonSetCodeClick();
    void botonSetCursorClick();
    void botonCursorUpClick();
    void botonCursorDownClick();
    void botonCursorLeftClick();
    void botonCursorRightClick();
    void botonSendMsgClick();
    void botonCommandClick();
    void Acercade1Click();

    // Fills the port list: "COM1" to "COM4", the simulator, then the serial devices present
    // in the device folder. The text shown stays as it was.
    void refreshPorts();
    // The folder searched for serial devices, "/dev" unless set; refreshes the list.
    void setDeviceFolder(std::string folder);

    std::unique_ptr<TVantrel> Vantrel;

    QMenuBar *MainMenu = nullptr;
    QAction *Acercade1 = nullptr;
    QTimer *TimerHora = nullptr;

    QLabel *Label1 = nullptr;
    QPushButton *botonClear = nullptr;
    QPushButton *botonSelfTest = nullptr;
    QPushButton *botonInit = nullptr;
    QPushButton *botonShowHora = nullptr;
    QPushButton *botonPonHora = nullptr;
    QTimeEdit *Hora = nullptr;
    QPushButton *botonSetMode = nullptr;
    QSpinBox *EditMode = nullptr;
    QPushButton *botonSetCode = nullptr;
    QSpinBox *EditCode = nullptr;
    QPushButton *botonCursorUp = nullptr;
    QPushButton *botonCursorLeft = nullptr;
    QPushButton *botonCursorDown = nullptr;
    QPushButton *botonCursorRight = nullptr;
    QPushButton *botonSetCursor = nullptr;
    QLabel *Label3 = nullptr;
    QSpinBox *EditCursorX = nullptr;
    QLabel *Label4 = nullptr;
    QSpinBox *EditCursorY = nullptr;
    QLabel *Label5 = nullptr;
    PortComboBox *CBPort = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *EditMessage = nullptr;
    QPushButton *botonSendMsg = nullptr;
    QPushButton *botonCommand = nullptr;
    QPushButton *botonInitPort = nullptr;
    // The bytes of the last command, as they went to the port.
    ElidedLabel *LabelEnviado = nullptr;
    DisplaySimulator *Simulador = nullptr;

private:
    void createControls(QWidget *client);
    void setUpTabOrder();
    QPushButton *addButton(QWidget *client, const char *name, const QString &caption, QRect place,
                           void (TMainForm::*handler)());
    QLabel *addLabel(QWidget *client, const char *name, const QString &caption, QPoint place);
    QSpinBox *addSpinEdit(QWidget *client, const char *name, QRect place, int minimum, int maximum,
                          int value);
    // Handlers report what they throw in an error box instead of letting it reach the
    // event loop.
    void guarded(const std::function<void()> &handler);
    void showError(const QString &message);
    void showSent(std::string_view bytes, bool written);

    std::unique_ptr<Prompts> m_ownPrompts;
    Prompts *m_prompts = nullptr;
    std::string m_deviceFolder = "/dev";
};

} // namespace display
