/*
 * Drives keyboard input through a Stage, with a headless host in place of a real window. Text and
 * key codes go in at the stage, and their effect is read from the focused text field, the host's
 * text input flag or the key listeners. The fixture makes its host the current one before it
 * builds the stage and clears it after each test. A last test parses script lines that describe
 * the same two kinds of input.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "nubo/platform/host/HeadlessHost.h"
#include "nubo/platform/host/InputScript.h"
#include "nubo/platform/display/Stage.h"
#include "nubo/platform/display/TextField.h"

namespace {

using nubo::Stage;
using nubo::TextField;

class StageKeys : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_shared<nubo::HeadlessHost>();
        nubo::Host::setCurrent(host);
        stage = std::make_shared<Stage>(480, 320);
        field = std::make_shared<TextField>();
        field->setType(nubo::TextFieldType::Input);
        field->setMaxChars(3);
        field->setRestrict("A-Za-z0-9");
        stage->addChild(field);
    }
    void TearDown() override { nubo::Host::setCurrent(nullptr); }

    std::shared_ptr<nubo::HeadlessHost> host;
    std::shared_ptr<Stage> stage;
    std::shared_ptr<TextField> field;
};

TEST_F(StageKeys, TypingGoesToTheFocusedFieldWithinItsLimits) {
    struct Case {
        std::vector<std::string> typed;
        int backspaces;
        const char* expect;
    };
    const Case cases[] = {
        {{"ab"}, 0, "ab"},
        {{"a", "b!", "c", "d"}, 0, "abc"}, // the restrict drops "!", maxChars stops "d"
        {{"xyz"}, 1, "xy"},
        {{"x"}, 3, ""}, // more backspaces than letters leave it empty
    };
    for (const auto& c : cases) {
        // One field serves all the cases, so it is emptied first; otherwise the letters of the
        // last case would count towards the limit of three.
        field->setText("");
        stage->setFocus(field);
        for (const auto& t : c.typed) stage->textInput(t);
        for (int i = 0; i < c.backspaces; ++i) stage->keyDown(8);
        EXPECT_EQ(field->text(), c.expect) << c.expect;
    }
}

TEST_F(StageKeys, WithoutFocusNothingIsTypedAndTheKeyboardIsDown) {
    stage->setFocus(field);
    EXPECT_TRUE(host->text_input);
    stage->setFocus(nullptr);
    EXPECT_FALSE(host->text_input);
    stage->textInput("abc");
    stage->keyDown(8);
    EXPECT_EQ(field->text(), "");
}

TEST_F(StageKeys, ListenersHearKeysAndMayLeaveWhileHearing) {
    std::vector<int> heard;
    // Declared ahead of the first listener, which captures it by reference: the id is filled in
    // when the second listener is added, still before any key is sent.
    int second = 0;
    const int first = stage->addKeyListener([&](int key) {
        heard.push_back(key);
        stage->removeKeyListener(second); // the later listener does not hear this key
    });
    second = stage->addKeyListener([&](int key) { heard.push_back(-key); });
    stage->keyDown(13);
    stage->removeKeyListener(first);
    stage->keyDown(13);
    // On the first key the first listener records 13 and removes the second before its turn, which
    // would have added -13. By the second key both are gone, so nothing more is heard.
    EXPECT_EQ(heard, (std::vector<int>{13}));
}

TEST(InputScriptKeys, KeyAndTextLinesParse) {
    std::istringstream good("3 text ab1\n4 key 13\n");
    const auto script = nubo::InputScript::parse(good);
    ASSERT_TRUE(script.error.empty()) << script.error;
    ASSERT_EQ(script.events().size(), 2u);
    EXPECT_EQ(script.events()[0].kind, nubo::InputScript::Event::Kind::Text);
    EXPECT_EQ(script.events()[0].text, "ab1");
    EXPECT_EQ(script.events()[1].kind, nubo::InputScript::Event::Kind::Key);
    EXPECT_EQ(script.events()[1].key, 13);
}

} // namespace
