/*
 * Builds Hangul syllables from compatibility jamo typed one at a time and turns each keystroke
 * into window messages. HangulComposer holds the syllable being built as a leading index, a vowel
 * index and a final index (-1, -1 and 0 when empty). Feed extends the syllable, commits it and
 * starts another, or passes a character through. It then reports what remains composing.
 * KoreanInputMethod wraps each step in the start, result, update and end messages of its Messages
 * member; Finish commits what is left and Cancel drops it.
 */
#include "Imm32.h"

namespace Imm32 {

namespace {

const char16_t FirstConsonant = 0x3131, LastConsonant = 0x314E, FirstVowel = 0x314F, LastVowel = 0x3163;
const char16_t SyllableBase = 0xAC00;
enum { VowelCount = 21, TailCount = 28 };

// Compatibility consonants (U+3131 on) as leading and as final consonants.
const signed char LeadOf[30] = {0, 1, -1, 2, -1, -1, 3, 4, 5, -1, -1, -1, -1, -1, -1,
                                -1, 6, 7, 8, -1, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
// Final indices start at 1, so Tail 0 means the syllable has no final, and -1 marks a consonant
// that cannot end one.
const signed char TailOf[30] = {1, 2, 3, 4, 5, 6, 7, -1, 8, 9, 10, 11, 12, 13, 14,
                                15, 16, 17, -1, 18, 19, 20, 21, 22, -1, 23, 24, 25, 26, 27};
// The compatibility consonant of each leading consonant.
const char16_t LeadJamo[19] = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141, 0x3142, 0x3143, 0x3145,
                               0x3146, 0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};

struct Pair { int First, Second, Both; };
// Vowel + vowel.
const Pair CompoundVowels[] = {{8, 0, 9}, {8, 1, 10}, {8, 20, 11}, {13, 4, 14}, {13, 5, 15}, {13, 20, 16}, {18, 20, 19}};
// Final + final (as final indices).
const Pair CompoundTails[] = {{1, 19, 3},  {4, 22, 5},  {4, 27, 6},  {8, 1, 9},   {8, 16, 10}, {8, 17, 11},
                              {8, 19, 12}, {8, 25, 13}, {8, 26, 14}, {8, 27, 15}, {17, 19, 18}};

// Linear search by both parts; -1 when the pair does not join.
int Combine(const Pair* table, size_t n, int first, int second)
{
    for (size_t i = 0; i < n; ++i)
        if (table[i].First == first && table[i].Second == second)
            return table[i].Both;
    return -1;
}

// The leading consonant a final consonant becomes when a vowel follows.
int TailToLead(int tail)
{
    // Finds the compatibility consonant with this final index and returns its leading index, or -1
    // when that consonant cannot lead.
    for (int c = 0; c < 30; ++c)
        if (TailOf[c] == tail)
            return LeadOf[c];
    return -1;
}

}  // namespace

char16_t HangulComposer::GetComposing() const
{
    // The code is SyllableBase + (Lead*21 + Vowel)*28 + Tail: Lead 1, Vowel 2, Tail 3 give 0xAC00
    // + 647. A lone jamo shows in its compatibility form, and 0 means nothing is composing, which
    // Commit and Key rely on.
    if (Lead >= 0 && Vowel >= 0)
        return (char16_t)(SyllableBase + (Lead * VowelCount + Vowel) * TailCount + Tail);
    if (Lead >= 0)
        return LeadJamo[Lead];
    if (Vowel >= 0)
        return (char16_t)(FirstVowel + Vowel);
    return 0;
}

std::u16string HangulComposer::Commit()
{
    std::u16string out;
    if (char16_t c = GetComposing())
        out.push_back(c);
    // Resets to the empty state, so the next Feed starts a fresh syllable.
    Lead = Vowel = -1;
    Tail = 0;
    return out;
}

std::u16string HangulComposer::Flush() { return Commit(); }

HangulComposer::Step HangulComposer::Feed(char16_t ch)
{
    Step step;
    if (ch >= FirstConsonant && ch <= LastConsonant) {
        const int lead = LeadOf[ch - FirstConsonant], tail = TailOf[ch - FirstConsonant];
        if (Lead >= 0 && Vowel >= 0) {
            // With no final yet, the consonant's own final index is tried. With one, only a listed
            // compound of the two extends the syllable.
            const int both = Tail ? Combine(CompoundTails, sizeof(CompoundTails) / sizeof(Pair), Tail, tail) : tail;
            // A -1 from either path fails, so the syllable is committed and the consonant leads a
            // new one.
            if (both > 0) {
                Tail = both;
                step.Composing = GetComposing();
                return step;
            }
        }
        step.Committed = Commit();
        if (lead >= 0)
            Lead = lead;
        else
            step.Committed.push_back(ch);  // a compound consonant typed alone stands as it is
    } else if (ch >= FirstVowel && ch <= LastVowel) {
        const int vowel = ch - FirstVowel;
        if (Tail && Lead >= 0 && Vowel >= 0) {
            // The final moves on to lead the new syllable (a compound one splits).
            int keep = 0, lead = -1;
            for (const Pair& p : CompoundTails)
                if (p.Both == Tail) {
                    keep = p.First;
                    lead = TailToLead(p.Second);
                }
            if (lead < 0)
                lead = TailToLead(Tail);
            Tail = keep;
            step.Committed = Commit();
            Lead = lead;
            Vowel = vowel;
        } else if (Vowel >= 0) {
            const int both = Combine(CompoundVowels, sizeof(CompoundVowels) / sizeof(Pair), Vowel, vowel);
            // A compound vowel forms only before any final. Otherwise the old syllable is
            // committed and the vowel starts a new syllable with no lead.
            if (both >= 0 && !Tail) {
                Vowel = both;
            } else {
                step.Committed = Commit();
                Vowel = vowel;
            }
        } else {
            Vowel = vowel;
        }
    } else {
        step.Committed = Commit();
        step.Committed.push_back(ch);
    }
    step.Composing = GetComposing();
    return step;
}

// ---- the Korean input method ----------------------------------------------------------

std::vector<WindowMessage> KoreanInputMethod::Key(char16_t jamo)
{
    std::vector<WindowMessage> out;
    // A composition is opened before the first jamo of a run, so its start messages come first.
    if (!Messages.IsComposing())
        out = Messages.Start();
    const HangulComposer::Step step = Composer.Feed(jamo);
    auto add = [&out](const std::vector<WindowMessage>& more) { out.insert(out.end(), more.begin(), more.end()); };
    if (!step.Committed.empty())
        add(Messages.Result(step.Committed));
    // A Composing of 0 means nothing is left to show, so the composition is ended instead of
    // updated.
    if (step.Composing)
        add(Messages.Update(std::u16string(1, step.Composing), {0, 1}, 0, true));
    else
        add(Messages.End());
    return out;
}

std::vector<WindowMessage> KoreanInputMethod::Finish()
{
    std::vector<WindowMessage> out;
    const std::u16string last = Composer.Flush();
    if (!last.empty())
        out = Messages.Result(last);
    for (const WindowMessage& m : Messages.End())
        out.push_back(m);
    return out;
}

std::vector<WindowMessage> KoreanInputMethod::Cancel()
{
    // The composing text is discarded here, where Finish would have sent it as a result.
    Composer.Flush();
    return Messages.Cancel();
}

}  // namespace Imm32
