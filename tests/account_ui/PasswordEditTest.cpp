/*
 * Follows text through the password field: typed, pasted and assigned text passes a character
 * filter, what it rejects goes to OnErrorKeys, and a request to unmask shows at most a dummy text.
 * The tests rely on the difference between Text(), which gives the real password, and text(),
 * which gives what the line edit holds at the moment and may be the dummy.
 */
#include "account/ui/PasswordEdit.h"

#include "Fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

namespace ovx {
namespace {

struct TEditProbe {
    TPasswordEdit edit;
    QStringList errors;
    QString keys; // what OnKeyPress saw; '0' for a dropped key
    TEditProbe() {
        edit.BeepOnErrKey = false;
        edit.OnErrorKeys = [this](const QString& e) { errors << e; };
        // The filter has already run when this is called, and a dropped key arrives as a null
        // character. With lower case barred, "a1B2" is recorded as "01B2", so a test that reads
        // keys should not type a real 0.
        edit.OnKeyPress = [this](QChar& k) { keys += k.isNull() ? QChar('0') : k; };
    }
};

TEST(PasswordEdit, StartsWithItsDocumentedValues) {
    TPasswordEdit e;
    EXPECT_EQ(e.PasswordChar(), QChar('*'));
    EXPECT_EQ(e.DummyText, QStringLiteral("我的密码可不能随便查看哦！"));
    EXPECT_FALSE(e.ShowDummy);
    EXPECT_EQ(e.DummyDisplayTime(), 1000);
    EXPECT_TRUE(e.Filter().pwNoCare);
    EXPECT_TRUE(e.BeepOnErrKey);
    EXPECT_EQ(e.echoMode(), QLineEdit::Password);
    // A null character does not remove the mask; '*' stays in force.
    e.SetPasswordChar(QChar());
    EXPECT_EQ(e.PasswordChar(), QChar('*'));
    e.SetPasswordChar(QChar('#'));
    EXPECT_EQ(e.PasswordChar(), QChar('#'));
    // Qt styles are asked for this hint when the mask is drawn, so the new character must show up
    // here and not only in the getter.
    EXPECT_EQ(e.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &e), '#');
}

TEST(PasswordEdit, TypedKeysAreFilteredAndReported) {
    TEditProbe p;
    // While pwNoCare is true the class flags have no effect, so it has to be off before barring
    // lower case means anything.
    p.edit.Filter().pwNoCare = false;
    p.edit.Filter().pwAlphaLower = false;
    QTest::keyClicks(&p.edit, "a1B2");
    EXPECT_EQ(p.edit.Text(), "1B2");
    EXPECT_EQ(p.errors, QStringList{"a"});
    EXPECT_EQ(p.keys, "01B2");
    // Backspace and Enter are characters outside every class.
    QTest::keyClick(&p.edit, Qt::Key_Backspace);
    QTest::keyClick(&p.edit, Qt::Key_Return);
    EXPECT_EQ(p.edit.Text(), "1B2");
    EXPECT_EQ(p.errors, (QStringList{"a", "\b", "\r"}));

    // Without filtering everything goes through, Backspace included.
    TEditProbe open;
    QTest::keyClicks(&open.edit, "a b");
    QTest::keyClick(&open.edit, Qt::Key_Backspace);
    EXPECT_EQ(open.edit.Text(), "a ");
    EXPECT_TRUE(open.errors.isEmpty());
}

TEST(PasswordEdit, SetTextAndPasteAreFiltered) {
    TEditProbe p;
    p.edit.Filter().pwNoCare = false;
    p.edit.SetText(QStringLiteral("ab 12 中"));
    EXPECT_EQ(p.edit.Text(), "ab12");
    // Rejected characters are reported together in one call and in their order: two spaces and the
    // Chinese character.
    EXPECT_EQ(p.errors, QStringList{QStringLiteral("  中")});
    p.errors.clear();
    QApplication::clipboard()->setText(QStringLiteral("x y"));
    QTest::keyClick(&p.edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(p.edit.Text(), "ab12xy");
    // Pasting also writes the filtered text back, so the clipboard changes from "x y" to "xy".
    EXPECT_EQ(QApplication::clipboard()->text(), "xy");
    EXPECT_EQ(p.errors, QStringList{" "});
    // Ctrl+V reaches OnKeyPress as control character 22, and the filter lets it through.
    EXPECT_TRUE(p.keys.endsWith(QChar(22)));
}

TEST(PasswordEdit, UnmaskIsRefusedOrShowsTheDummyForAMoment) {
    TPasswordEdit e;
    e.SetText("secret");
    EXPECT_FALSE(e.RequestUnmask());
    EXPECT_EQ(e.echoMode(), QLineEdit::Password);
    EXPECT_EQ(e.Text(), "secret");

    e.ShowDummy = true;
    e.SetDummyDisplayTime(50);
    EXPECT_TRUE(e.RequestUnmask());
    EXPECT_EQ(e.echoMode(), QLineEdit::Normal);
    EXPECT_EQ(e.text(), e.DummyText);
    EXPECT_TRUE(e.RequestUnmask()); // a second request keeps the saved real text
    EXPECT_TRUE(test::ProcessUntil([&] { return !e.DummyShowing(); }));
    EXPECT_EQ(e.echoMode(), QLineEdit::Password);
    EXPECT_EQ(e.Text(), "secret");

    // With filtering on, a Chinese dummy text does not pass its own filter.
    TPasswordEdit f;
    f.BeepOnErrKey = false;
    f.Filter().pwNoCare = false;
    f.ShowDummy = true;
    f.SetText("abc");
    // The request still counts as granted although the filter leaves nothing of the dummy to show.
    EXPECT_TRUE(f.RequestUnmask());
    EXPECT_EQ(f.text(), "");
}

TEST(PasswordEdit, AccessibilityNeverHandsOutThePassword) {
    TPasswordEdit e;
    e.setAccessibleName("密码");
    e.SetText("hunter2");
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&e);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::EditableText);
    EXPECT_TRUE(a->state().passwordEdit);
    // Without the text interfaces, assistive tools cannot read the field character by character.
    EXPECT_EQ(a->textInterface(), nullptr);
    EXPECT_EQ(a->editableTextInterface(), nullptr);
    EXPECT_EQ(a->text(QAccessible::Value), "");
    for (auto t : {QAccessible::Name, QAccessible::Description, QAccessible::Help,
                   QAccessible::Accelerator, QAccessible::Value})
        EXPECT_FALSE(a->text(t).contains("hunter2")) << int(t);
    e.ShowDummy = true;
    // The dummy is reported as soon as ShowDummy is set, with no unmask request before it.
    EXPECT_EQ(a->text(QAccessible::Value), e.DummyText);
    // The control itself still reads the real text.
    EXPECT_EQ(e.Text(), "hunter2");
}

} // namespace
} // namespace ovx
