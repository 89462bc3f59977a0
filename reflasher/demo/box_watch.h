// Watches the window's report boxes (results, error line, server response)
// and tells about every change of what they show, as it happens. It must
// go before the window does (the window's own end hides its boxes).
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class Frm1;

class BoxWatch : public QObject {
public:
    enum class Box { Results, Error, ServerResponse };
    // `text` is what the box shows now; for the error line, empty when it
    // is hidden.
    using Report = std::function<void(Box box, const QString &text)>;

    BoxWatch(Frm1 &frm1, Report report);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void errorLineChanged();

    Frm1 &w;
    Report report_;
    QString errorShown_; // what the error line showed when last reported
    bool errorVisible_ = false;
};
