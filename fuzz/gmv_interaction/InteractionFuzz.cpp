// Fuzz target: style sheets and text fields driven by random input. The
// first bytes are CSS text, parsed as 8-bit and as 16-bit text into a style
// table and as a loaded CSS file; the rest is a program of operations on a
// movie with two text fields and a StyleSheet object: CSS parsed and styles set, read, removed
// and transformed, the sheet given to and taken from the fields, HTML and
// text assigned, every TextField property written and read, formats read
// and applied over ranges, text replaced and appended, text measured, image
// substitutions set and updated (with the movie's exported image, host
// images and other values), host events (mouse, wheel, keys, characters,
// focus) and frames advanced. Every input must end in a played movie: no crash, leak,
// hang or unbounded memory.
//
// Input: flags (bit 0: SWF 7 instead of 8, bit 1: player extensions on),
// a 16-bit little-endian CSS length, the CSS, then operations, each an
// operation byte followed by what it reads (strings: a length byte and at
// most 64 bytes; numbers: one byte, scaled).
#include "fuzz/common/FuzzClock.h"
#include "fuzz/common/FuzzSupport.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvInputEvent.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvRuntime.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Player/Text/GMvCSSFileLoader.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASInvoke.h"
#include "Gmv/Script/GASRandom.h"
#include "Gmv/Text/GMvTextStyleTable.h"
#include "tools/SwfWriter/SwfButtonTags.h"
#include "tools/SwfWriter/SwfShapeWriter.h"
#include "tools/SwfWriter/SwfWriter.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using qv::swf::Bytes;

// Set as the root's global context ScriptTimeLimitMs, so each script the operations start is held
// to this many milliseconds.
const unsigned kScriptLimitMs = 100;
// At most this many operations run per input, however many bytes remain after the CSS.
const unsigned kMaxOperations = 200;
// Strings are at most this long: the length byte is taken modulo 65, so a length byte of 200 gives
// 200 % 65 = 5 bytes.
const size_t kMaxString = 64;

// A cursor over the operation program. Once the bytes run out, every read gives zero, so an
// operation cut short still runs with zeros for its missing arguments.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : p(data), end(data + size) {}
    bool AtEnd() const { return p >= end; }
    // Returns 0 past the end instead of failing. AtEnd then stops the operation loop.
    uint8_t Byte() { return p < end ? *p++ : 0; }
    std::string String()
    {
        // The length is clamped to what is left. With 3 bytes remaining and a length byte of 10,
        // the string is those 3 bytes.
        size_t n = Byte() % (kMaxString + 1);
        if (n > size_t(end - p))
            n = size_t(end - p);
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        return s;
    }
    // A number from one byte: small integers, fractions and the edges.
    double Number()
    {
        // Bytes 0 to 249 pass through as themselves. The top six give edge values: -1, ±1e9, 0.5,
        // and infinity and NaN (from IEEE double division by zero).
        const uint8_t b = Byte();
        switch (b) {
        case 250: return -1;
        case 251: return 1e9;
        case 252: return -1e9;
        case 253: return 0.5;
        case 254: return 1.0 / 0.0;
        case 255: return 0.0 / 0.0;
        default: return b;
        }
    }

private:
    // The next unread byte. It never passes end, because Byte checks it and String clamps its
    // length first.
    const uint8_t* p;
    const uint8_t* end;
};

// Strings handed to scripts stop at a zero byte.
GASValue StringValue(GASEnvironment* env, const std::string& s) { return GASValue(env->CreateString(s.c_str())); }

// One selector byte picks the kind of value: a Number, a boolean from the low bit of the next
// byte, null, or a String.
GASValue AnyValue(GASEnvironment* env, Reader& in)
{
    switch (in.Byte() % 4) {
    case 0: return GASValue(in.Number());
    case 1: return GASValue(bool(in.Byte() & 1));
    case 2: {
        GASValue v;
        v.SetNull();
        return v;
    }
    default: return StringValue(env, in.String());
    }
}

// this.method(args...), the result in out.
void Call(GASEnvironment* env, GASObjectInterface* self, const char* method, std::initializer_list<GASValue> args,
          GASValue* out = nullptr)
{
    // If self is null or has no such member, nothing runs and out is left unchanged, so a caller
    // may see an undefined value.
    GASValue fn, result;
    if (!self || !self->GetMember(env, env->CreateString(method), &fn))
        return;
    // Arguments are pushed last first, so the first argument sits at the top index that GAS_Invoke
    // is given.
    for (auto it = args.end(); it != args.begin();)
        env->Push(*--it);
    GAS_Invoke(fn, &result, self, env, int(args.size()), env->GetTopIndex(), method);
    // The arguments are dropped after the call, so the environment's stack is back where it was
    // before the next operation.
    env->Drop(int(args.size()));
    if (out)
        *out = result;
}

// Gives null for any non-object, so callers can test a script's result before reading members from
// it.
GASObject* ObjectOf(GASEnvironment* env, const GASValue& v) { return v.IsObject() ? v.ToObject(env) : nullptr; }

// A style object with members a style sheet knows.
GPtr<GASObject> StyleObject(GASEnvironment* env, Reader& in)
{
    // Byte() % 14 reaches all fourteen entries, including "other".
    static const char* const members[] = {"color",       "fontFamily", "fontSize",       "fontStyle",
                                          "fontWeight",  "kerning",    "letterSpacing",  "marginLeft",
                                          "marginRight", "textAlign",  "textDecoration", "textIndent",
                                          "display",     "other"};
    // Adopt takes the new object's only reference, so the GPtr's release frees the object unless
    // something else has taken a reference.
    GPtr<GASObject> style = GPtr<GASObject>::Adopt(new GASObject(env));
    // Sets zero to five members. A name may be picked more than once.
    for (unsigned n = in.Byte() % 6; n > 0; --n)
        style->SetMember(env, env->CreateString(members[in.Byte() % 14]), AnyValue(env, in));
    return style;
}

// The pointers every operation works on, filled in by LLVMFuzzerTestOneInput. Operations run only
// once both fields and Sheet are set; BitmapData may stay null, and Call then does nothing.
struct Scene
{
    GMvMovieRoot* Root;
    // The clock given to Root by SetClock. The frame-advancing operation moves it on by one
    // frame's time before each Advance.
    qvfuzz::FrameClock* Clock;
    GASEnvironment* Env;
    GASObject* Sheet;
    GMvASCharacter* Fields[2];
    GASObject* BitmapData;  // the BitmapData class
};

// A BitmapData of the movie's exported image, of a host image, of a name
// that is none, or any other value.
GASValue ImageValue(Scene& s, Reader& in)
{
    static const char* const sources[] = {"pic", "img://a", "imgps://b", "nothing", "button"};
    // Picks 0 to 4 load one of the five names. Pick 5 hands over any value instead: a byte of 11
    // gives 11 % 6 = 5.
    const uint8_t pick = in.Byte() % 6;
    if (pick == 5)
        return AnyValue(s.Env, in);
    GASValue bitmap;
    // If BitmapData is null or has no loadBitmap, bitmap stays undefined, and that undefined value
    // is passed on as the image.
    Call(s.Env, s.BitmapData, "loadBitmap", {StringValue(s.Env, sources[pick])}, &bitmap);
    return bitmap;
}

// One element of setImageSubstitutions: some of the members it reads.
GASValue SubstitutionElement(Scene& s, Reader& in)
{
    static const char* const members[] = {"width", "height", "baseLineX", "baseLineY", "id"};
    GASEnvironment* env = s.Env;
    GPtr<GASObject> element = GPtr<GASObject>::Adopt(new GASObject(env));
    // An odd byte adds subString; otherwise the element has none.
    if (in.Byte() & 1)
        element->SetMember(env, env->CreateString("subString"), StringValue(env, in.String()));
    element->SetMember(env, env->CreateString("image"), ImageValue(s, in));
    for (unsigned n = in.Byte() % 4; n > 0; --n) {
        // Zero to three of these members. "id", the only name starting with 'i', gets a string;
        // the others get numbers.
        const char* name = members[in.Byte() % 5];
        element->SetMember(env, env->CreateString(name),
                           name[0] == 'i' ? StringValue(env, in.String()) : GASValue(in.Number()));
    }
    return GASValue(element.GetPtr());
}

void SetImageSubstitutions(Scene& s, GMvASCharacter* field, Reader& in)
{
    GASEnvironment* env = s.Env;
    GASValue argument;
    // Four shapes of argument: null, a single element, an array of up to seven elements, or any
    // value.
    switch (in.Byte() % 4) {
    case 0: argument.SetNull(); break;
    case 1: argument = SubstitutionElement(s, in); break;
    case 2: {
        // The array is built with the global Array constructor, and elements are added through its
        // script push method, as a script would do it.
        GPtr<GASObject> array = env->OperatorNew(env->GetGC()->GetGlobal(), env->CreateString("Array"), 0);
        for (unsigned n = in.Byte() % 8; array && n > 0; --n)
            Call(env, array, "push", {SubstitutionElement(s, in)});
        argument.SetObject(array);
        break;
    }
    default: argument = AnyValue(env, in); break;
    }
    Call(env, field, "setImageSubstitutions", {argument});
}

// One host event: mouse moves, presses and wheel steps over the stage
// (where the fields and the button lie), keys and characters, focus.
void SendEvent(GMvMovieRoot* root, Reader& in)
{
    // x spans 0 to 561 and y spans 0 to 408 pixels. The stage is 11000 by 8000 twips, i.e. 550 by
    // 400 pixels at 20 twips a pixel, so events land a little past its edges too.
    const uint8_t kind = in.Byte();
    const float x = in.Byte() * 2.2f, y = in.Byte() * 1.6f;
    switch (kind % 8) {
    case 0: root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseMove, x, y)); break;
    case 1: root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseDown, x, y)); break;
    case 2: root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseUp, x, y)); break;
    // The wheel delta runs from -3 to 3: Byte % 7 gives 0 to 6, then 3 is subtracted.
    case 3: root->HandleEvent(GMvEvent::Wheel(x, y, float(int(in.Byte() % 7) - 3))); break;
    case 4:
    case 5: {
        const UInt32 code = in.Byte();
        // Only the six low bits are kept as modifiers.
        const UByte modifiers = in.Byte() & 0x3F;
        // The character byte is the code's low seven bits, so a code of 0xE2 gives 0x62.
        root->HandleEvent(GMvEvent::Key(kind % 8 == 4 ? GMvEvent::KeyDown : GMvEvent::KeyUp, code, UByte(code & 0x7F),
                                        code, modifiers));
        break;
    }
    // The character is built from two bytes, with the top bit of the high one cleared, so it stays
    // below 0x8000.
    case 6: root->HandleEvent(GMvEvent::Character(UInt32(in.Byte()) | (UInt32(in.Byte() & 0x7F) << 8))); break;
    default: root->HandleEvent(GMvEvent::Focus(in.Byte() & 1)); break;
    }
}

void RunOperation(Scene& s, Reader& in)
{
    GASEnvironment* env = s.Env;
    // Every operation first reads a field byte whose low bit picks the field, even when the
    // operation then works on the sheet instead.
    GMvASCharacter* field = s.Fields[in.Byte() & 1];
    const uint8_t op = in.Byte();
    // With 17 cases, op bytes 16, 33, 50 and so on reach the default case and advance a frame.
    switch (op % 17) {
    case 0: Call(env, s.Sheet, "parseCSS", {StringValue(env, in.String())}); break;
    case 1: {
        GPtr<GASObject> style = StyleObject(env, in);
        Call(env, s.Sheet, "setStyle", {StringValue(env, in.String()), GASValue(style.GetPtr())});
        break;
    }
    // setStyle with only a name and no style object.
    case 2: Call(env, s.Sheet, "setStyle", {StringValue(env, in.String())}); break;
    case 3: {
        GASValue style, format;
        Call(env, s.Sheet, "getStyle", {StringValue(env, in.String())}, &style);
        // The made style is read from the input even when getStyle finds a style, so the bytes the
        // operation consumes do not depend on the sheet's state.
        GPtr<GASObject> made = StyleObject(env, in);
        Call(env, s.Sheet, "transform", {ObjectOf(env, style) ? style : GASValue(made.GetPtr())}, &format);
        Call(env, field, "setTextFormat", {GASValue(in.Number()), GASValue(in.Number()), format});
        break;
    }
    case 4: {
        GASValue names;
        Call(env, s.Sheet, "getStyleNames", {}, &names);
        // The first style name is looked up only when getStyleNames returned an object.
        if (GASObject* list = ObjectOf(env, names)) {
            GASValue first;
            list->GetMember(env, env->CreateString("0"), &first);
            Call(env, s.Sheet, "getStyle", {first});
        }
        break;
    }
    case 5: {
        GASValue sheet;
        // An odd byte sets the sheet. An even byte assigns undefined to styleSheet.
        if (in.Byte() & 1)
            sheet.SetObject(s.Sheet);
        field->SetMember(env, env->CreateString("styleSheet"), sheet);
        break;
    }
    case 6: {
        // The op byte's 0x10 bit picks htmlText. For example, op 23 is 23 % 17 = 6 with 23 & 0x10
        // set, so it writes htmlText; op 6 writes text.
        const char* name = (op & 0x10) ? "htmlText" : "text";
        field->SetMember(env, env->CreateString(name), StringValue(env, in.String()));
        break;
    }
    case 7: {
        // Any standard member from "text" on.
        const char* name = GMvASCharacter::GetStandardMemberName(38 + in.Byte() % 66);
        field->SetMember(env, env->CreateString(name), AnyValue(env, in));
        break;
    }
    case 8: {
        GASValue v;
        // Reads any standard member and converts it to a string, so both the getter and the string
        // conversion run.
        const char* name = GMvASCharacter::GetStandardMemberName(in.Byte() % GMvASCharacter::StandardMemberCount);
        field->GetMember(env, env->CreateString(name), &v);
        v.ToString(env);
        break;
    }
    case 9: {
        static const char* const methods[] = {"appendText", "appendHtml", "replaceText"};
        const char* method = methods[in.Byte() % 3];
        // replaceText takes two numbers before its text. The append methods take the text alone.
        if (method[0] == 'r')
            Call(env, field, method, {GASValue(in.Number()), GASValue(in.Number()), StringValue(env, in.String())});
        else
            Call(env, field, method, {StringValue(env, in.String())});
        break;
    }
    case 10: {
        GASValue format;
        Call(env, field, "getTextFormat", {GASValue(in.Number()), GASValue(in.Number())}, &format);
        // Only when getTextFormat returned an object: one property is changed, the format is
        // applied back to the field, and the format object's own getTextExtent is called.
        if (GASObject* f = ObjectOf(env, format)) {
            static const char* const props[] = {"align", "bold", "size", "font", "tabStops", "leading",
                                                "indent", "color", "letterSpacing", "url"};
            f->SetMember(env, env->CreateString(props[in.Byte() % 10]), AnyValue(env, in));
            Call(env, field, (in.Byte() & 1) ? "setNewTextFormat" : "setTextFormat", {format});
            Call(env, f, "getTextExtent", {StringValue(env, in.String()), GASValue(in.Number())});
        }
        break;
    }
    case 11: Call(env, s.Sheet, "clear", {}); break;
    case 13: SendEvent(s.Root, in); break;
    case 14: SetImageSubstitutions(s, field, in); break;
    case 15: Call(env, field, "updateImageSubstitution", {StringValue(env, in.String()), ImageValue(s, in)}); break;
    case 12: {
        GASValue format;
        Call(env, field, "getNewTextFormat", {}, &format);
        // setTextFormat with an index and the field's new-text format.
        Call(env, field, "setTextFormat", {GASValue(in.Number()), format});
        break;
    }
    default: {
        // The FrameClock is moved on by exactly one frame's time before Advance, so the player's
        // time follows the operations and not the machine.
        const float frameTime = s.Root->GetFrameTime();
        s.Clock->TicksUs += UInt64(frameTime * 1e6f);
        s.Root->Advance(frameTime, 0);
        break;
    }
    }
}

// A stage with a button ("button", a square that traces on press and
// release and on the key 'b'); the fields are made by the target.
Bytes ButtonMovie(uint8_t version)
{
    using namespace qv::swf;
    MovieWriter m(Signature::Fws, version);
    // The frame rect is in twips: 550 by 400 pixels. The rate 12 << 8 is 12 frames a second in
    // SWF's 8.8 fixed point.
    m.SetFrameRect({0, 11000, 0, 8000}).SetFrameRate(12 << 8).SetFrameCount(1);
    ShapeRecords records(32, 1, 0);
    records.Fill1(1).MoveTo(0, 0).LineTo(2000, 0).LineTo(2000, 2000).LineTo(0, 2000).LineTo(0, 0);
    m.Add(kDefineShape3, tags::DefineShape(32, 1, Rect{0, 2000, 0, 2000}, {FillStyle::Solid(0, 0, 200, 255)}, {},
                                           records));
    std::vector<ButtonRecord> states(1);
    // The one record is shown in every state and also serves as the hit area, so mouse events over
    // the square reach the button.
    states[0].states = ButtonRecord::Up | ButtonRecord::Over | ButtonRecord::Down | ButtonRecord::HitTest;
    states[0].characterId = 1;
    auto traced = [](const char* text) {
        ActionAssembler a;
        a.Push({ActionAssembler::Value::Str(text)}).Op(0x26).End();
        return a.Finish();
    };
    // Three actions: on press, on release or leaving, and on the key 'b' with no other condition.
    std::vector<ButtonCondAction> actions(3);
    actions[0].conditions = ButtonCondAction::Press;
    actions[0].actions = traced("press");
    actions[1].conditions = ButtonCondAction::Release | ButtonCondAction::OverUpToIdle;
    actions[1].actions = traced("release");
    actions[2].conditions = 0;
    actions[2].keyCode = 'b';
    actions[2].actions = traced("key");
    m.Add(kDefineButton2, tags::DefineButton2(2, states, actions));
    m.Add(kDefineBitsLossless, tags::DefineBitsLossless(4, 5, 4, 3, Bytes(4 * 3 * 4, 0x80)));
    // The bitmap and the button are exported under the names "pic" and "button", which ImageValue
    // passes to loadBitmap.
    m.Add(kExportAssets, tags::ExportAssets({{4, "pic"}, {2, "button"}}));
    Matrix place;
    // The button (character 2) is placed 5000 twips (250 pixels) in on each axis, under the
    // instance name "button".
    place.translateX = 5000;
    place.translateY = 5000;
    m.Add(kPlaceObject2, tags::PlaceObject2(3, 2, &place, "button"));
    m.ShowFrame().End();
    return m.Build();
}

// Writes seed files in the input's own layout: a flags byte of 0 (SWF 8, extensions off), the CSS
// length, the CSS, then the operation bytes.
void WriteSeeds(const std::string& dir)
{
    auto seed = [&](const char* name, const std::string& css, const std::vector<uint8_t>& ops) {
        std::string data;
        data += char(0);
        // The CSS length is written little-endian, low byte first, as LLVMFuzzerTestOneInput reads
        // it.
        data += char(css.size() & 0xFF);
        data += char(css.size() >> 8);
        data += css;
        data.append(ops.begin(), ops.end());
        qvfuzz::WriteFile(dir + "/" + name, data.data(), data.size(), -1);
    };
    seed("seed-sheet", "p{color:#FF0000;font-size:20px} .t{font-weight:bold;text-align:center} a:hover{kerning:true}",
         {0, 5, 1, 0, 6, 16, 30, '<', 'p', '>', 'a', '<', 's', 'p', 'a', 'n', ' ', 'c', 'l', 'a', 's', 's', '=', '"',
          't', '"', '>', 'b', '<', '/', 's', 'p', 'a', 'n', '>', '<', '/', 'p', '>', 0, 4, 0, 3, 1, 'p', 2, 0, 9,
          0, 10, 0, 1, 2, 3, 2, 16, 0});
    // An image tag, then substitutions of "ab" by the exported image and by
    // a host image, one of them updated.
    seed("seed-images", "",
         {0, 23, 18, 'x', '<', 'i', 'm', 'g', ' ', 's', 'r', 'c', '=', '"', 'p', 'i', 'c', '"', '>', 'a', 'b',
          0, 14, 2, 2, 1, 2, 'a', 'b', 0, 1, 0, 40, 1, 2, 'a', 'b', 1, 2, 4, 1, 'i', 3, 255,
          0, 15, 1, 'i', 0, 0, 16});
    seed("seed-fields", "h1,h2{font-family:\"A B\",C;margin-left:4}",
         {0, 7, 0, 0, 1, 1, 0, 7, 8, 0, 2, 0, 9, 2, 0, 5, 3, 'x', 'y', 'z', 1, 12, 0, 0, 13, 0, 8, 44});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Seeds are written only when qvfuzz::EmptyCorpusArgument gives a directory.
    if (const char* corpus = qvfuzz::EmptyCorpusArgument(*argc, *argv))
        WriteSeeds(corpus);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // These are made once, on the first input, and kept for every later run. The runtime is
    // registered once the same way.
    static GMvZlibSupport* zlib = new GMvZlibSupport();
    static GMvJpegSupport* jpeg = new GMvJpegSupport();
    static qvfuzz::QuietLog* log = new qvfuzz::QuietLog();
    static bool runtime = GMv_RegisterRuntime();
    (void)runtime;
    // Fewer than 3 bytes leave no header to read, and inputs over 64 KiB are not run.
    if (size < 3 || size > 65536)
        return 0;
    const uint8_t flags = data[0];
    // The length is clamped to the bytes after the header. With a size of 10 and a length of 500,
    // it becomes 7.
    size_t cssLength = size_t(data[1]) | (size_t(data[2]) << 8);
    if (cssLength > size - 3)
        cssLength = size - 3;
    const uint8_t* css = data + 3;

    // The parser alone, on the raw bytes and on them as 16-bit text.
    {
        GMvTextStyleTable narrow;
        narrow.ParseCSS(reinterpret_cast<const char*>(css), cssLength);
        // An odd last byte is left out of the 16-bit text: a cssLength of 7 gives 3 characters.
        std::vector<wchar16> wide(cssLength / 2);
        for (size_t i = 0; i < wide.size(); ++i)
            wide[i] = wchar16(css[2 * i] | (css[2 * i + 1] << 8));
        GMvTextStyleTable table;
        table.ParseCSS(wide.data(), wide.size());
        GMvTextStyleTable file;
        GMvCSSFileLoaderAndParserImpl::ParseFileBytes(&file, css, cssLength);
    }

    const Bytes movie = ButtonMovie((flags & 1) ? 7 : 8);
    GPtr<qvfuzz::MemoryOpener> opener = GPtr<qvfuzz::MemoryOpener>::Adopt(new qvfuzz::MemoryOpener("fields.swf"));
    opener->pData = movie.data();
    opener->Size = movie.size();
    GMvLoader loader(opener, zlib, jpeg);
    loader.SetState(GMvState::State_Log, log);
    // Loads the movie to completion before going on. If no definition comes back, the run ends.
    GMvMovieDefImpl* def = loader.CreateMovie("fields.swf", GMvLoader::LoadWaitCompletion);
    if (!def)
        return 0;
    // The global random generator is reseeded and the work clock set before the root exists, so
    // each run of an input starts from the same state.
    GRandomGenerator::Global().Seed(1);
    qvfuzz::UseWorkClock();
    if (GMvMovieRoot* root = def->CreateInstance(false)) {
        GPtr<qvfuzz::FrameClock> clock = GPtr<qvfuzz::FrameClock>::Adopt(new qvfuzz::FrameClock());
        root->SetClock(clock);
        root->GetGlobalContext()->ScriptTimeLimitMs = kScriptLimitMs;
        // A first zero-time Advance runs before the level-0 movie and its environment are read.
        root->Advance(0, 0);
        GMvSprite* level0 = root->GetLevel0Movie();
        GASEnvironment* env = level0 ? level0->GetASEnvironment() : nullptr;
        if (env) {
            if (flags & 2)
                env->GetGC()->SetGmvExtensions(1);
            Scene scene{root, clock, env, nullptr, {nullptr, nullptr}, nullptr};
            GASValue flash, display, bitmapData;
            // flash.display.BitmapData is looked up one step at a time. If any step is missing,
            // BitmapData stays null.
            env->GetGC()->GetGlobal()->GetMember(env, env->CreateString("flash"), &flash);
            if (GASObject* f = ObjectOf(env, flash))
                f->GetMember(env, env->CreateString("display"), &display);
            if (GASObject* d = ObjectOf(env, display))
                d->GetMember(env, env->CreateString("BitmapData"), &bitmapData);
            scene.BitmapData = ObjectOf(env, bitmapData);
            for (int i = 0; i < 2; ++i) {
                GASValue made;
                const char* name = i ? "in" : "tf";
                // createTextField(name, depth, x, y, width, height): "tf" at depth 1 at (10, 10)
                // and "in" at depth 2 at (10, 70), each 180 by 50. Both lie within the event
                // coordinates.
                Call(env, level0, "createTextField",
                     {StringValue(env, name), GASValue(i + 1), GASValue(10.0), GASValue(10.0 + 60 * i),
                      GASValue(180.0), GASValue(50.0)},
                     &made);
                scene.Fields[i] = made.ToASCharacter(env);
            }
            GASValue textField, sheet;
            env->GetGC()->GetGlobal()->GetMember(env, env->CreateString("TextField"), &textField);
            if (GASObject* ctor = ObjectOf(env, textField)) {
                GASValue sheetCtor;
                ctor->GetMember(env, env->CreateString("StyleSheet"), &sheetCtor);
                // The constructor runs with no arguments. Scene.Sheet takes the raw pointer, while
                // the GPtr made holds it through the operation loop.
                GPtr<GASObject> made = env->OperatorNew(sheetCtor.ToFunction(env), 0);
                scene.Sheet = made;
                if (scene.Fields[0] && scene.Fields[1] && made) {
                    // The fields are held by GPtrs while the operations run, since Scene keeps
                    // only raw pointers to them.
                    GPtr<GMvASCharacter> keep0(scene.Fields[0]), keep1(scene.Fields[1]);
                    // The same CSS is parsed again by the sheet's script method. Its c_str stops
                    // at the first zero byte, as StringValue's strings do.
                    Call(env, made, "parseCSS",
                         {GASValue(env->CreateString(std::string(reinterpret_cast<const char*>(css), cssLength).c_str()))});
                    // The operation program starts right after the CSS and runs to the end of the
                    // input.
                    Reader in(css + cssLength, size - 3 - cssLength);
                    for (unsigned n = 0; n < kMaxOperations && !in.AtEnd(); ++n)
                        RunOperation(scene, in);
                }
            }
        }
        // The root is released before the movie definition it was made from.
        root->Release();
    }
    def->Release();
    return 0;
}
