#include "Workspace/UnsavedChangesQuestion.h"

#include "Document/TrelkDocumentSession.h"
#include "Support/TestDocuments.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace trelk;

namespace {

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    UnsavedChangesAnswer answer;
};

void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.name;
}

class UnsavedChangesKeys : public ::testing::TestWithParam<KeyCase> {};

} // namespace

// The question answers from the keyboard: Alt+S saves, Alt+D does not save, Escape cancels.
TEST_P(UnsavedChangesKeys, AnswerFromTheKeyboard)
{
    const KeyCase c = GetParam();
    TrelkDocumentSession session(TestDocuments::numberedDocument(1), QString(), QStringLiteral("Report.pdf"));
    MessageBoxUnsavedChangesQuestion question;
    bool asked = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        asked = true;
        // Mnemonics answer in the active window, as the question is when it comes up.
        box->activateWindow();
        QTest::qWaitForWindowActive(box);
        QTest::keyClick(box, c.key, c.modifiers);
        // The button flashes before it answers; a key the box does not take leaves it open, and
        // it is closed so that the test ends.
        QTest::qWaitFor([box] { return !box->isVisible(); }, 2000);
        if (box->isVisible())
            box->done(QMessageBox::Cancel);
    });
    EXPECT_EQ(question.ask(session), c.answer);
    EXPECT_TRUE(asked);
}

INSTANTIATE_TEST_SUITE_P(Question, UnsavedChangesKeys, ::testing::Values(
    KeyCase{"AltS", Qt::Key_S, Qt::AltModifier, UnsavedChangesAnswer::save},
    KeyCase{"AltD", Qt::Key_D, Qt::AltModifier, UnsavedChangesAnswer::dontSave},
    KeyCase{"Escape", Qt::Key_Escape, Qt::NoModifier, UnsavedChangesAnswer::cancel}));
