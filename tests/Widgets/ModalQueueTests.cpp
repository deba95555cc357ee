#include "Widgets/ModalQueue.h"

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace trelk;

namespace {

struct Window {
    Window()
    {
        widget.resize(400, 300);
        widget.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }
    QDialog* dialog(const QString& name)
    {
        auto* made = new QDialog(&widget);
        made->setObjectName(name);
        return made;
    }
    ModalQueue* queue() { return ModalQueue::of(&widget); }
    QWidget widget;
};

} // namespace

// Dialogs asked for while one shows wait, and come in the order asked for, each modal to the window.
TEST(ModalQueue, ShowsOneDialogAtATimeInOrder)
{
    Window window;
    QDialog* alert = window.dialog(QStringLiteral("alert"));
    QDialog* password = window.dialog(QStringLiteral("password"));
    QDialog* later = window.dialog(QStringLiteral("later"));
    for (QDialog* dialog : {alert, password, later})
        window.queue()->present(dialog);
    // One queue per window, whichever of its widgets asks.
    auto* child = new QWidget(&window.widget);
    EXPECT_EQ(ModalQueue::of(child), window.queue());

    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(window.queue()->current(), alert);
    EXPECT_FALSE(password->isVisible());
    EXPECT_TRUE(window.queue()->isWaiting(password));
    EXPECT_FALSE(later->isVisible());

    QSignalSpy idle(window.queue(), &ModalQueue::idle);
    alert->accept();
    EXPECT_TRUE(password->isVisible());
    EXPECT_FALSE(later->isVisible());
    password->reject();
    EXPECT_TRUE(later->isVisible());
    EXPECT_EQ(idle.count(), 0);
    later->accept();
    EXPECT_EQ(window.queue()->current(), nullptr);
    EXPECT_EQ(idle.count(), 1);
}

// A dialog that finishes or goes away before its turn is dropped; the next one takes the turn.
TEST(ModalQueue, AWaitingDialogThatFinishesOrGoesIsDropped)
{
    Window window;
    QDialog* first = window.dialog(QStringLiteral("first"));
    QDialog* rejected = window.dialog(QStringLiteral("rejected"));
    QDialog* deleted = window.dialog(QStringLiteral("deleted"));
    QDialog* last = window.dialog(QStringLiteral("last"));
    for (QDialog* dialog : {first, rejected, deleted, last})
        window.queue()->present(dialog);
    rejected->reject();
    delete deleted;
    EXPECT_FALSE(window.queue()->isWaiting(rejected));
    EXPECT_FALSE(rejected->isVisible());
    first->accept();
    EXPECT_FALSE(rejected->isVisible());
    EXPECT_TRUE(last->isVisible());
    // The dialog shown goes away unanswered: the turn passes too.
    QDialog* after = window.dialog(QStringLiteral("after"));
    window.queue()->present(after);
    EXPECT_FALSE(after->isVisible());
    delete last;
    EXPECT_TRUE(after->isVisible());
}

// A question asked with exec() waits for the dialog before it, then for its own answer.
TEST(ModalQueue, ExecWaitsForItsTurnAndItsAnswer)
{
    Window window;
    QDialog* alert = window.dialog(QStringLiteral("alert"));
    window.queue()->present(alert);
    QDialog question(&window.widget);
    bool questionWaited = false;
    QTimer::singleShot(0, alert, [&] {
        questionWaited = !question.isVisible() && window.queue()->isWaiting(&question);
        alert->accept();
        QTimer::singleShot(0, &question, [&] { question.done(7); });
    });
    EXPECT_EQ(window.queue()->exec(question), 7);
    EXPECT_TRUE(questionWaited);
    EXPECT_EQ(window.queue()->current(), nullptr);
}
