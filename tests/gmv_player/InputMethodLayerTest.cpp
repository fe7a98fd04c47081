// The input-method layer the movie's handler reads: Korean syllables built
// from jamo, and what a window's context answers about its strings.
#include "Platform/Ime/Imm32.h"

#include <gtest/gtest.h>

namespace {

// The committed text and the syllable under construction after each key.
std::u16string Compose(const std::u16string& keys, char16_t* composing)
{
    // A fresh composer for each call, so no case inherits another case's half-built syllable.
    Imm32::HangulComposer c;
    std::u16string done;
    for (char16_t k : keys) {
        const Imm32::HangulComposer::Step step = c.Feed(k);
        // *composing keeps only the last step's syllable, and stays at the caller's 0 when keys is
        // empty.
        done += step.Committed;
        *composing = step.Composing;
    }
    // Flush commits whatever is still being composed, so the result holds every key's text.
    return done + c.Flush();
}

TEST(InputMethodLayer, HangulSyllablesFromJamo)
{
    // In "ㅇㅓㅂㅅㅓ" the compound final of 업 gives its ㅅ to the next vowel, leaving 업 then 서.
    struct Case { const char* what; std::u16string keys; std::u16string text; char16_t lastComposing; } cases[] = {
        {"two syllables", u"ㅎㅏㄴㄱㅜㄱ", u"한국", u'국'},
        {"a final moves on before a vowel", u"ㄷㅏㄹㄱㅇㅣ", u"닭이", u'이'},
        {"a compound final splits before a vowel", u"ㅇㅓㅂㅅㅓ", u"업서", u'서'},
        {"a compound vowel", u"ㄱㅗㅏ", u"과", u'과'},
        {"a vowel alone, then a consonant", u"ㅏㄱ", u"ㅏㄱ", u'ㄱ'},
        {"a consonant that ends nothing", u"ㄲㄲ", u"ㄲㄲ", u'ㄲ'},
        {"other characters pass", u"ㄱㅏ1", u"가1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char16_t composing = 0;
        EXPECT_TRUE(Compose(c.keys, &composing) == c.text);
        EXPECT_EQ(composing, c.lastComposing);
    }
}

TEST(InputMethodLayer, ContextAnswersSizesInBytesAndCopiesWithinTheBuffer)
{
    int windowTag = 0;
    // The address of windowTag serves as the window the session and the context are tied to.
    Imm32::Session session(&windowTag);
    session.Update(u"abc", {0, 3}, 2);
    Imm32::HIMC context = Imm32::ImmGetContext(&windowTag);
    // A null buffer of size 0 asks for the size, given in bytes: 3 UTF-16 units × 2 = 6.
    EXPECT_EQ(Imm32::ImmGetCompositionStringW(context, Imm32::GCS_COMPSTR, nullptr, 0), 6);
    EXPECT_EQ(Imm32::ImmGetCompositionStringW(context, Imm32::GCS_CURSORPOS, nullptr, 0), 2);
    const std::vector<Imm32::WindowMessage> result = session.Result(u"xyz");
    ASSERT_EQ(result.size(), 4u) << "the result, then a character message per unit";
    EXPECT_EQ(result[0].LParam & Imm32::GCS_RESULTSTR, (uintptr_t)Imm32::GCS_RESULTSTR);
    char16_t buffer[2] = {0, 0};
    // The size passed is in bytes, so 2 bytes hold one unit. Only 'x' is copied, and buffer[1]
    // keeps its 0.
    EXPECT_EQ(Imm32::ImmGetCompositionStringW(context, Imm32::GCS_RESULTSTR, buffer, 2), 2) << "never past the buffer";
    EXPECT_EQ(buffer[0], u'x');
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(Imm32::ImmGetCompositionStringW(nullptr, Imm32::GCS_RESULTSTR, buffer, 2), Imm32::IMM_ERROR_GENERAL);

    // Two candidates, with index 1 selected; 139 reads that index back.
    session.OpenCandidates({u"一", u"二"}, 1);
    std::vector<std::u16string> list;
    uint32_t selected = 0;
    ASSERT_TRUE(Imm32::ImmGetCandidateList(context, &list, &selected));
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(selected, 1u);
    session.CloseCandidates();
    // Once the candidates are closed, the query fails rather than returning the old list.
    EXPECT_FALSE(Imm32::ImmGetCandidateList(context, &list, &selected));
    // Ending yields one message the first time; the second End finds nothing left to end.
    EXPECT_EQ(session.End().size(), 1u);
    EXPECT_TRUE(session.End().empty()) << "nothing to end twice";
}

}  // namespace
