/*
 * Builds template dialogs out of Qt widgets and runs them modally. DialogWindow turns a
 * DialogTemplate into widgets laid out in dialog units and groups them by WS_GROUP. DoModal then
 * wraps each widget in a CWnd keyed by control id, calls OnInitDialog and runs the Qt loop until
 * EndDialog. Button clicks reach the CDialog as WM_COMMAND/BN_CLICKED and scroll bar moves as
 * WM_HSCROLL, all through SendMessage. Escape, reject and the close box are all turned into
 * IDCANCEL. After each notification the scroll bar puts its thumb back at the position stored in
 * its kProgramPosition property.
 */
#include "dialog.h"

#include "app.h"
#include "data_exchange.h"
#include "dialog_colours.h"
#include "toolkit_conversions.h"
#include "widget_names.h"
#include "window_handles.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QWheelEvent>

#include <vector>

namespace {

int MulDiv(int value, int multiplier, int divisor)
{
    // The product is computed in 64 bits so it cannot overflow an int, and half the divisor is
    // added to round to nearest. For example, 10 units with multiplier 6 and divisor 4 give (60 +
    // 2) / 4 = 15.
    return static_cast<int>((static_cast<long long>(value) * multiplier + divisor / 2) / divisor);
}

// Templates name the fonts of the original platform; DejaVu Sans stands in for them.
QFont DialogFont(const DialogTemplate& dialog)
{
    const QString family = QString::fromStdString(dialog.fontName);
    // A missing family falls back to DejaVu Sans, and a point size of zero or less falls back to
    // 8.
    QFont font(QFontDatabase::hasFamily(family) ? family : QString("DejaVu Sans"));
    font.setPointSize(dialog.pointSize > 0 ? dialog.pointSize : 8);
    return font;
}

QString PlainText(const std::string& caption)
{
    QString text = QString::fromLocal8Bit(caption.c_str());
    // "&&" is parked as U+0001 so removing single ampersands cannot touch it, then it is restored
    // as one '&'. For example, "Save && &Exit" becomes "Save & Exit".
    text.replace("&&", QString(QChar(0x1)));
    text.remove('&');
    text.replace(QChar(0x1), "&");
    return text;
}

// The window object GetDlgItem hands out for a control.
class ControlWindow : public CWnd {
public:
    explicit ControlWindow(QWidget* widget) { Attach(widget); }
};

} // namespace

// A horizontal scroll bar control: every way a person can move it becomes a WM_HSCROLL
// notification to the dialog, and its thumb stays where the program last put it.
class ScrollBarControl : public QScrollBar {
public:
    ScrollBarControl(CDialog* dialog, QWidget* parent) : QScrollBar(Qt::Horizontal, parent), m_dialog(dialog)
    {
        setPageStep(1);
        connect(this, &QAbstractSlider::actionTriggered, this, &ScrollBarControl::OnAction);
        // On release, the position where the thumb was let go is reported as the final thumb
        // position.
        connect(this, &QAbstractSlider::sliderReleased, this, [this] { Notify(SB_THUMBPOSITION, sliderPosition()); });
        // Qt moves the value without an action from its context menu's "Scroll here": that
        // is a jump of the thumb, reported as a drag to the place and a release there.
        connect(this, &QAbstractSlider::valueChanged, this, [this](int position) {
            // A change that only puts back the program's position is not a move by the user, so
            // nothing is reported.
            if (position == ProgramPosition())
                return;
            Notify(SB_THUMBTRACK, position);
            Notify(SB_THUMBPOSITION, position);
            Notify(SB_ENDSCROLL, position);
        });
    }

    void Notify(UINT code, int position)
    {
        // The code goes in the low word and the position in the high word, cut to 16 bits. The
        // bar's own handle goes in lParam so the handler can tell which bar sent it. SendMessage
        // runs the handler before the lines below it execute.
        m_dialog->SendMessage(WM_HSCROLL, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(position)),
                              reinterpret_cast<LPARAM>(HandleOfWidget(this)));
        // Whatever Qt did, the value is the program's.
        const QSignalBlocker quiet(this);
        // The handler may have stored a new program position, and the thumb is reset to it here.
        // The signal blocker keeps this reset from firing valueChanged and reporting itself again.
        setValue(ProgramPosition());
        setSliderPosition(ProgramPosition());
    }

protected:
    // Each notch of the wheel is a line step, as a click on an arrow is.
    void wheelEvent(QWheelEvent* event) override
    {
        const QPoint angle = event->angleDelta();
        // angleDelta comes in eighths of a degree, and 120 is one notch. The remainder carries
        // over between events, so four events of 30 make one step. Turning away from the user
        // gives a positive y and therefore SB_LINELEFT. Horizontal wheels are used only when y is
        // zero.
        m_wheelAngle += angle.y() != 0 ? angle.y() : angle.x();
        bool stepped = false;
        for (; m_wheelAngle >= kWheelNotch; m_wheelAngle -= kWheelNotch, stepped = true)
            Notify(SB_LINELEFT, value());
        for (; m_wheelAngle <= -kWheelNotch; m_wheelAngle += kWheelNotch, stepped = true)
            Notify(SB_LINERIGHT, value());
        // SB_ENDSCROLL follows only when at least one whole notch was reached.
        if (stepped)
            Notify(SB_ENDSCROLL, value());
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QScrollBar::mouseReleaseEvent(event);
        // Every release ends a scroll, including a press that triggered no action.
        Notify(SB_ENDSCROLL, value());
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        QScrollBar::keyReleaseEvent(event);
        // Holding a key produces repeated releases, and only the last real one ends the scroll.
        if (!event->isAutoRepeat())
            Notify(SB_ENDSCROLL, value());
    }

private:
    void OnAction(int action)
    {
        switch (action) {
        case SliderSingleStepSub: Notify(SB_LINELEFT, value()); break; // Qt has moved: value() is still ours
        case SliderSingleStepAdd: Notify(SB_LINERIGHT, value()); break;
        case SliderPageStepSub: Notify(SB_PAGELEFT, value()); break;
        case SliderPageStepAdd: Notify(SB_PAGERIGHT, value()); break;
        case SliderToMinimum: Notify(SB_LEFT, value()); break;
        case SliderToMaximum: Notify(SB_RIGHT, value()); break;
        // A drag, or a middle- or shift-click that puts the thumb under the mouse and
        // goes on as a drag.
        case SliderMove: Notify(SB_THUMBTRACK, sliderPosition()); break;
        // SliderNoAction and any other action send nothing.
        default: break;
        }
    }

    int ProgramPosition() const
    {
        // Until the program stores a position, the bar's current value counts as the program's.
        return property(kProgramPosition).isValid() ? property(kProgramPosition).toInt() : value();
    }

    static constexpr int kWheelNotch = 120;
    CDialog* m_dialog;
    int m_wheelAngle = 0;
};

// The dialog's window, built from its template.
class DialogWindow : public QDialog {
public:
    struct Control {
        // This points into the DialogTemplate, which therefore must outlive the window.
        const ControlTemplate* item;
        QWidget* widget;
        // The counter rises at each WS_GROUP control, so controls before the first such control
        // are in group 0.
        int group; // index of the group it belongs to
    };

    DialogWindow(CDialog* owner, const DialogTemplate& dialog, QWidget* parent) : QDialog(parent), m_owner(owner)
    {
        setObjectName(widget_names::Dialog(owner->GetTemplateId()));
        setWindowTitle(QString::fromLocal8Bit(dialog.caption.c_str()));
        // Modal to its owner only: the help window, a window of its own, stays usable.
        setWindowModality(Qt::WindowModal);
        // CustomizeWindowHint clears the default decorations, so only the title and close parts
        // that the template's style asks for appear.
        Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
        if (dialog.style & WS_CAPTION)
            flags |= Qt::WindowTitleHint;
        if (dialog.style & WS_SYSMENU)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        setWindowFlags(flags);
        ApplyDialogColours(this);

        // The font has to be set before the base units are measured. The size, the position and
        // the controls all depend on those units through ToPixels.
        setFont(DialogFont(dialog));
        const QFontMetrics metrics(font());
        // This is the average width of the 52 letters, rounded. An advance of 312 gives 312 / 26 =
        // 12, then (12 + 1) / 2 = 6.
        m_baseX = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
        m_baseY = metrics.height();
        setFixedSize(ToPixels(0, 0, dialog.cx, dialog.cy).size());
        Place(dialog, parent);
        CreateControls(dialog);
    }

    QRect ToPixels(int x, int y, int cx, int cy) const
    {
        // x and widths are in quarters of m_baseX, y and heights in eighths of m_baseY. With bases
        // of 6 and 13, a 50×14 unit button is 75×23 pixels.
        return QRect(MulDiv(x, m_baseX, 4), MulDiv(y, m_baseY, 8), MulDiv(cx, m_baseX, 4), MulDiv(cy, m_baseY, 8));
    }

    const std::vector<Control>& Controls() const { return m_controls; }

    QWidget* ControlWidget(int id) const
    {
        // Template order is searched, so with duplicate ids the first match wins. An unknown id
        // gives null.
        for (const Control& control : m_controls)
            if (control.item->id == id)
                return control.widget;
        return nullptr;
    }

    std::vector<int> RadioGroupIds(int firstId) const
    {
        std::vector<int> radios;
        int group = -1;
        for (const Control& control : m_controls) {
            // The group is taken from the firstId control. Radio buttons of that group that come
            // before firstId are skipped. The rest are gathered in template order, and their
            // position in this list is the DDX_Radio index. An unknown firstId gives an empty
            // list.
            if (control.item->id == firstId)
                group = control.group;
            if (group >= 0 && control.group == group && control.item->kind == ControlKind::AutoRadioButton)
                radios.push_back(control.item->id);
        }
        return radios;
    }

    void FocusFirstTabStop()
    {
        // Focus goes to the first enabled tab stop in template order, or nowhere if there is none.
        for (const Control& control : m_controls)
            if ((control.item->style & WS_TABSTOP) && control.widget->isEnabled()) {
                control.widget->setFocus(Qt::TabFocusReason);
                return;
            }
    }

    // Called once DoModal is done with the window. Key presses, close and reject then no longer
    // reach the CDialog.
    void Forget() { m_owner = nullptr; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!m_owner)
            return;
        // Escape and Enter are handled here instead of by QDialog. Enter clicks the focused push
        // button if there is one, otherwise the default button, and only when that button is
        // enabled.
        if (event->key() == Qt::Key_Escape) {
            SendCommand(IDCANCEL);
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            auto* focused = qobject_cast<QPushButton*>(focusWidget());
            QPushButton* target = focused ? focused : DefaultButton();
            if (target && target->isEnabled())
                target->click();
            return;
        }
        QDialog::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override
    {
        // The close is refused, so the window stays until EndDialog. WM_CLOSE goes through the
        // message map, where DefWindowProc turns it into IDCANCEL.
        event->ignore();
        if (m_owner)
            m_owner->SendMessage(WM_CLOSE);
    }

    void reject() override
    {
        // QDialog's own reject would end the loop on its own. Here cancelling goes through
        // OnCancel instead.
        if (m_owner)
            SendCommand(IDCANCEL);
    }

private:
    // The id goes in the low word and BN_CLICKED in the high word; lParam is left zero.
    void SendCommand(int id) { m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED)); }

    QPushButton* DefaultButton() const
    {
        // The first DefPushButton in template order is the default.
        for (const Control& control : m_controls)
            if (control.item->kind == ControlKind::DefPushButton)
                return static_cast<QPushButton*>(control.widget);
        return nullptr;
    }

    void Place(const DialogTemplate& dialog, QWidget* parent)
    {
        QPoint origin(0, 0);
        // Template coordinates are taken from the owner's area below its menu bar, or from the
        // screen origin when there is no owner.
        if (parent) {
            int top = 0;
            if (auto* window = qobject_cast<QMainWindow*>(parent); window && window->menuWidget())
                top = window->menuWidget()->height();
            origin = parent->mapToGlobal(QPoint(0, top));
        }
        move(origin + ToPixels(dialog.x, dialog.y, 0, 0).topLeft());
    }

    QWidget* MakeWidget(const ControlTemplate& item)
    {
        const QString caption = QString::fromLocal8Bit(item.text.c_str());
        switch (item.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* button = new QPushButton(caption, this);
            // Turning off auto-default stops Qt from making whichever button has focus the
            // default. Enter is handled in keyPressEvent.
            button->setAutoDefault(false);
            button->setDefault(item.kind == ControlKind::DefPushButton);
            connect(button, &QPushButton::clicked, this, [this, id = item.id] { SendCommand(id); });
            return button;
        }
        case ControlKind::AutoCheckBox: {
            auto* box = new QCheckBox(caption, this);
            connect(box, &QCheckBox::clicked, this, [this, id = item.id] { SendCommand(id); });
            return box;
        }
        case ControlKind::AutoRadioButton: {
            auto* radio = new QRadioButton(caption, this);
            // Qt's exclusivity covers every radio button with the same parent, which here would
            // merge all groups into one. Groups are handled by hand in the click handler instead.
            radio->setAutoExclusive(false);
            connect(radio, &QRadioButton::clicked, this, [this, radio, id = item.id] {
                // An automatic radio button checks itself and clears the rest of its group.
                for (const Control& control : m_controls)
                    if (control.widget == radio)
                        for (QWidget* other : RadioGroupOf(control.group))
                            static_cast<QRadioButton*>(other)->setChecked(other == radio);
                SendCommand(id);
            });
            return radio;
        }
        case ControlKind::GroupBox: return new QGroupBox(PlainText(item.text), this);
        case ControlKind::LeftText:
        case ControlKind::RightText:
        case ControlKind::CenterText: {
            auto* label = new QLabel(PlainText(item.text), this);
            // Plain text format keeps captions from being read as rich text.
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignTop | (item.kind == ControlKind::RightText    ? Qt::AlignRight
                                                : item.kind == ControlKind::CenterText ? Qt::AlignHCenter
                                                                                       : Qt::AlignLeft));
            label->setWordWrap(true);
            return label;
        }
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(this);
            edit->setReadOnly((item.style & ES_READONLY) != 0);
            edit->setFrame((item.style & WS_BORDER) != 0);
            // Read-only edits take the dialog background instead of the usual base colour.
            if (edit->isReadOnly()) {
                QPalette colours = edit->palette();
                colours.setColor(QPalette::Base, ToQColor(AfxDialogBackground()));
                edit->setPalette(colours);
            }
            return edit;
        }
        case ControlKind::Icon: {
            auto* label = new QLabel(this);
            const auto& icons = Resources().icons;
            // Only the icon's first image is shown, and the label takes its size. A missing or
            // empty icon leaves the label blank.
            if (const auto it = icons.find(item.iconId); it != icons.end() && !it->second.images.empty()) {
                const IconImage& image = it->second.images.front();
                label->setPixmap(QPixmap::fromImage(ToQImage(image)));
                label->resize(image.width, image.height);
            }
            return label;
        }
        case ControlKind::HScrollBar: return new ScrollBarControl(m_owner, this);
        }
        // Any other kind becomes an empty QWidget so it still has a place and an id.
        return new QWidget(this);
    }

    std::vector<QWidget*> RadioGroupOf(int group) const
    {
        std::vector<QWidget*> radios;
        for (const Control& control : m_controls)
            if (control.group == group && control.item->kind == ControlKind::AutoRadioButton)
                radios.push_back(control.widget);
        return radios;
    }

    void CreateControls(const DialogTemplate& dialog)
    {
        int group = 0;
        QWidget* previousTabStop = nullptr;
        for (const ControlTemplate& item : dialog.controls) {
            // The group number rises before the widget is made, so a WS_GROUP control opens the
            // new group.
            if (item.style & WS_GROUP)
                ++group;
            QWidget* widget = MakeWidget(item);
            widget->setObjectName(widget_names::Control(item.id));
            widget->setProperty(widget_names::kControlIdProperty, item.id);
            const QRect place = ToPixels(item.x, item.y, item.cx, item.cy);
            // Icons keep the size of their image and are only moved.
            if (item.kind == ControlKind::Icon)
                widget->move(place.topLeft());
            else
                widget->setGeometry(place);
            widget->setEnabled((item.style & WS_DISABLED) == 0);
            if (item.style & WS_TABSTOP) {
                widget->setFocusPolicy(Qt::StrongFocus);
                // Tab order is chained through the tab stops in template order.
                if (previousTabStop)
                    QWidget::setTabOrder(previousTabStop, widget);
                previousTabStop = widget;
            } else {
                // Edits that are not tab stops can still take focus with a click.
                widget->setFocusPolicy(item.kind == ControlKind::Edit ? Qt::ClickFocus : Qt::NoFocus);
            }
            if (item.kind == ControlKind::GroupBox)
                widget->lower();
            m_controls.push_back({&item, widget, group});
        }
    }

    CDialog* m_owner;
    // These defaults hold only until the constructor measures the font.
    int m_baseX = 6;
    int m_baseY = 13;
    std::vector<Control> m_controls;
};

// The OK and Cancel commands, including those made from Escape and the close box, go to the
// virtual OnOK and OnCancel.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_pParent(parent) {}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal()
{
    const auto& dialogs = Resources().dialogs;
    const auto it = dialogs.find(m_templateId);
    // A template id with no entry in the resources gives -1 without building anything.
    if (it == dialogs.end())
        return -1;
    CWnd* owner = m_pParent ? m_pParent : AfxGetMainWnd();
    // The window lives on the stack, so it lasts only for this call.
    DialogWindow window(this, it->second, owner ? owner->Widget() : nullptr);
    m_window = &window;
    Attach(&window);
    // Scroll bars get a CScrollBar wrapper and all other controls a ControlWindow. With duplicate
    // ids, emplace keeps the first.
    for (const DialogWindow::Control& control : window.Controls()) {
        std::unique_ptr<CWnd> wrapper;
        if (control.item->kind == ControlKind::HScrollBar)
            wrapper = std::make_unique<CScrollBar>(control.widget);
        else
            wrapper = std::make_unique<ControlWindow>(control.widget);
        m_controls.emplace(control.item->id, std::move(wrapper));
    }
    // The state is reset on each run, so a dialog that is never ended returns IDCANCEL.
    m_ended = false;
    m_result = IDCANCEL;
    // A FALSE return from OnInitDialog means it placed the focus itself.
    if (OnInitDialog())
        window.FocusFirstTabStop();
    // If OnInitDialog already called EndDialog, the loop is skipped and the result it gave is
    // kept.
    if (!m_ended)
        m_result = window.exec();
    // Forgetting the owner first makes late events on the window ignore this dialog. The wrappers
    // are cleared and m_window is nulled so that GetDlgItem and EndDialog stop touching the window
    // once it is gone.
    window.Forget();
    m_controls.clear();
    Detach();
    m_window = nullptr;
    return m_result;
}

void CDialog::EndDialog(int result)
{
    // m_ended lets DoModal skip exec when this runs inside OnInitDialog. During exec, done ends
    // the loop and exec returns the result.
    m_result = result;
    m_ended = true;
    if (m_window)
        m_window->done(result);
}

BOOL CDialog::OnInitDialog()
{
    // By default the members are loaded into the controls before the dialog is shown.
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    // Each call uses a fresh exchange, so a failure in an earlier call does not carry over.
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return exchange.Failed() ? FALSE : TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK()
{
    // A failed check leaves the dialog open, with focus on the control that failed.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Closing a dialog is cancelling it.
    if (message == WM_CLOSE) {
        // Sending this as a command lets an OnCancel override handle the close box too.
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
        return 0;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}

void ApplyDialogColours(QWidget* window)
{
    QPalette colours = window->palette();
    colours.setColor(QPalette::Window, ToQColor(AfxDialogBackground()));
    colours.setColor(QPalette::WindowText, ToQColor(AfxDialogTextColor()));
    window->setPalette(colours);
    // Without auto fill, the Window colour set above would not be painted behind the widget.
    window->setAutoFillBackground(true);
}

CWnd* CDialog::GetDlgItem(int id) const
{
    const auto it = m_controls.find(id);
    // Unknown ids give null, as does any id outside DoModal, since the map is cleared there.
    return it == m_controls.end() ? nullptr : it->second.get();
}

std::vector<int> CDialog::GetRadioGroupIds(int firstId) const
{
    // Outside DoModal there is no window, so the list is empty.
    return m_window ? m_window->RadioGroupIds(firstId) : std::vector<int>{};
}
