// frm1's controls: kind, caption, tool tip, place and size (twips), tab
// order, colours, fonts.
#include "window/frm1.h"

#include "window/help_window.h"
#include "window/text_box.h"
#include "window/twips.h"
#include "window/wrap_button.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

// The controls' font: the desktop's sans-serif face at a size whose
// captions fit the stated button sizes (two lines where they wrap).
constexpr double controlPointSize = 7.5;
// The title line's font: bold, the size the title was designed for.
constexpr double titlePointSize = 9.75;

// Creates a WrapButton as a child of `parent`, with its tool tip, and converts the twips rectangle
// to pixels through placeInTwips. The rectangle is relative to the parent, so a button inside a
// frame is measured from the frame's corner. The parent owns the button.
WrapButton *button(QWidget *parent, const QString &caption, const QString &tip, QRect twips)
{
    auto *b = new WrapButton(caption, parent);
    b->setToolTip(tip);
    placeInTwips(b, twips.x(), twips.y(), twips.width(), twips.height());
    return b;
}

// A frame whose caption sits on its top line, as desktop frames show it.
const char *const frameStyle = "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
                               "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                               " left: 6px; padding: 0 2px; }";

// Builds a frame whose style sheet draws a one-pixel border with the caption set into its top
// line. The 6px top margin leaves room above the border for the caption.
QGroupBox *frame(QWidget *parent, const QString &caption, QRect twips)
{
    auto *f = new QGroupBox(caption, parent);
    f->setStyleSheet(QLatin1String(frameStyle));
    placeInTwips(f, twips.x(), twips.y(), twips.width(), twips.height());
    return f;
}

// A single-line box placed in twips within `parent`, with no extra text margins inside its frame.
QLineEdit *textBox(QWidget *parent, QRect twips)
{
    auto *t = new QLineEdit(parent);
    placeInTwips(t, twips.x(), twips.y(), twips.width(), twips.height());
    t->setTextMargins(0, 0, 0, 0);
    return t;
}

// A multi-line box placed in twips within `parent`; MultiLineBox makes it read-only and gives it
// no scroll bars.
MultiLineBox *multiLineBox(QWidget *parent, QRect twips)
{
    auto *t = new MultiLineBox(parent);
    placeInTwips(t, twips.x(), twips.y(), twips.width(), twips.height());
    return t;
}

// Sets both Base, the background of text-entry areas, and Window, the background of plain widgets,
// so one call colours a line edit or any other widget alike.
void setBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

} // namespace

// Creates every control of the window, each owned by the window or one of its frames through Qt
// parenting. Every member pointer the window uses for its controls is set here. The fixed size of
// 8550 x 6510 twips becomes 570 x 434 pixels (8550 / 15, 6510 / 15), so the twips layout is never
// stretched.
void Frm1::createControls()
{
    setObjectName(QStringLiteral("frm1"));
    setWindowTitle(QStringLiteral("6240  Auto Update Program"));
    setWindowIcon(QIcon(QStringLiteral(":/images/icon.png")));
    setFixedSize(twipsToPixels(8550), twipsToPixels(6510));

    // Once the window has this font, children created after this point inherit it. txtModel then
    // takes its own bold title font instead.
    QFont controls = font();
    controls.setPointSizeF(controlPointSize);
    setFont(controls);

    txtModel = textBox(this, {1440, 0, 4935, 375});
    QFont title = font();
    title.setPointSizeF(titlePointSize);
    title.setBold(true);
    txtModel->setFont(title);
    // The colour Qt's palette gives menus, so the title line reads as a strip rather than an entry
    // box.
    setBackground(txtModel, QApplication::palette("QMenu").color(QPalette::Window));
    txtModel->setFocusPolicy(Qt::ClickFocus); // skipped by the Tab key

    // Frame positions are relative to the window, and positions of controls inside a frame are
    // relative to that frame. For example, cmdFindSrvrs at 120,240 twips sits 8,16 pixels inside
    // frmCtlrAddr, which itself sits at 16,64 pixels.
    frmCtlrAddr = frame(this, QStringLiteral("lanrpc Servers"), {240, 960, 5895, 915});
    cmdFindSrvrs = button(frmCtlrAddr, QStringLiteral("Find Server"),
                          QStringLiteral("Scans for lanrpc Services (Interfaces aka Controllers)"),
                          {120, 240, 1095, 492});
    // Editable so a server name can be typed as well as picked. NoInsert keeps typed text out of
    // the list of found servers.
    combSrvrs = new QComboBox(frmCtlrAddr);
    combSrvrs->setEditable(true);
    combSrvrs->setInsertPolicy(QComboBox::NoInsert);
    combSrvrs->setToolTip(
        QStringLiteral("Select a found server or enter a server name before creating server link"));
    placeInTwips(combSrvrs, 1440, 360, 2895, 315);
    cmdLink = button(frmCtlrAddr, QStringLiteral("Select and Create Link"),
                     QStringLiteral("Creates lanrpc link to selected server"), {4440, 240, 1215, 495});

    frm6295 = frame(this, QStringLiteral("Server Response"), {240, 2040, 5415, 1575});
    frm6295->setToolTip(QStringLiteral("Displays "));
    txtSvrResp = multiLineBox(frm6295, {240, 240, 4935, 1005});

    frmSetup = frame(this, QStringLiteral("    Setup"), {5880, 2760, 1215, 1815});
    cmdLdFlash = button(frmSetup, QStringLiteral("Prgm  Flash"), QStringLiteral("Loads file into User Flash area"),
                        {240, 360, 735, 495});
    cmdReboot = button(frmSetup, QStringLiteral("Save +  Reboot"), QStringLiteral("Commits program to flash"),
                       {240, 1080, 735, 495});

    frmResults = frame(this, QStringLiteral("Progress Window"), {240, 3720, 5415, 1815});
    txtResults = multiLineBox(frmResults, {240, 240, 4935, 1335});
    txtResults->setToolTip(QStringLiteral("Displays command and device responses."));

    // Runs from 240 to 8295 twips across the window: 8055 twips, or 537 pixels wide.
    txtError = textBox(this, {240, 360, 8295 - 240, 375});
    txtError->setReadOnly(true);
    // Disabled so that nobody types into it, yet as readable as when enabled.
    QPalette errorPalette = txtError->palette();
    // Copies the Active Text and Base colours into the Disabled group, so a disabled box looks the
    // same as an enabled one.
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::Base})
        errorPalette.setColor(QPalette::Disabled, role, errorPalette.color(QPalette::Active, role));
    txtError->setPalette(errorPalette);

    txtRev = textBox(this, {4200, 6000, 2055, 240});
    // Its background is the palette's Inactive Midlight colour, which sets the revision line apart
    // from the entry boxes.
    setBackground(txtRev, QApplication::palette().color(QPalette::Inactive, QPalette::Midlight));
    txtRev->setFocusPolicy(Qt::ClickFocus); // skipped by the Tab key

    cmdHelp = button(this, QStringLiteral("Help"), QStringLiteral("Displays help file"), {6840, 1320, 1380, 375});
    cmdExit = button(this, QStringLiteral("Exit"), QStringLiteral("Exits the program"), {6840, 5880, 1400, 375});

    // The single-argument setColor below sets WindowText to red in every colour group, so the
    // caption stays red whether the window is active or not.
    lblLinkErr = new QLabel(QStringLiteral("Warning -Link Lost"), this);
    placeInTwips(lblLinkErr, 6240, 840, 2055, 375);
    QPalette red = lblLinkErr->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblLinkErr->setPalette(red);

    ImageARX = new QLabel(this);
    ImageARX->setPixmap(QPixmap(QStringLiteral(":/images/logo.png")));
    ImageARX->setScaledContents(true); // the picture stretched to the control
    placeInTwips(ImageARX, 5880, 4800, 2340, 765);

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    // HelpWindow is a child of this window but a top-level window of its own. That is why the font
    // loop below skips any child that isWindow().
    cdbHelp = new HelpWindow(this);

    // Each control carries the font itself: a frame's style sheet would
    // otherwise hand its controls the application's font.
    for (QWidget *control : findChildren<QWidget *>())
        if (control != txtModel && !control->isWindow())
            control->setFont(controls);

    // Object names as the controls are known.
    const std::pair<QObject *, const char *> names[] = {
        {txtModel, "txtModel"},     {frmCtlrAddr, "frmCtlrAddr"}, {cmdFindSrvrs, "cmdFindSrvrs"},
        {combSrvrs, "combSrvrs"},   {cmdLink, "cmdLink"},         {frm6295, "frm6295"},
        {txtSvrResp, "txtSvrResp"}, {frmSetup, "frmSetup"},       {cmdLdFlash, "cmdLdFlash"},
        {cmdReboot, "cmdReboot"},   {frmResults, "frmResults"},   {txtResults, "txtResults"},
        {txtError, "txtError"},     {txtRev, "txtRev"},           {cmdHelp, "cmdHelp"},
        {cmdExit, "cmdExit"},       {lblLinkErr, "lblLinkErr"},   {ImageARX, "ImageARX"}};
    // Frames and buttons made by the helpers have no object name until this loop gives them one.
    for (const auto &[object, name] : names)
        object->setObjectName(QLatin1String(name));

    // Tab order (frames and the label take no focus; txtModel and txtRev are skipped).
    QWidget *order[] = {cmdExit, txtResults, txtError, cmdHelp, cmdLink, combSrvrs,
                        cmdFindSrvrs, txtSvrResp, cmdReboot, cmdLdFlash};
    // Chains consecutive pairs: cmdExit to txtResults, txtResults to txtError, and so on down to
    // cmdLdFlash. Ten entries make nine calls, so Tab moves through them in the listed order.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    // Of the buttons, only Exit and Help get a click handler in this method.
    connect(cmdExit, &QPushButton::clicked, this, &Frm1::cmdExit_Click);
    connect(cmdHelp, &QPushButton::clicked, this, &Frm1::cmdHelp_Click);
}
