// The opcode table and the listing of action records for the parse and
// action logs. The listing never reads past the record it is given.
#include "Gmv/Script/GASActionBuffer.h"

#include "Gmv/Kernel/GMvLog.h"

#include <cstring>

namespace {

// How LogDisasm prints the data that follows a record's length word. Arg_None and Arg_Hex have no
// case of their own, so a code of 0x80 or above with either format has its data dumped as hex
// bytes. Codes below 0x80 never get this far.
enum ArgFormat
{
    Arg_None = 0,
    Arg_String = 1,
    Arg_Hex = 2,
    Arg_U8 = 3,
    Arg_U16 = 4,
    Arg_S16 = 5,
    Arg_PushData = 6,
    Arg_DeclDict = 7,
    Arg_Function = 8,
    Arg_Function2 = 9
};

// Format holds an ArgFormat value as a plain int. For example, push_data's 6 is Arg_PushData.
struct OpcodeInfo
{
    UByte Code;
    const char* Mnemonic;
    int Format;
};

// Every code of 0x80 or above has a 16-bit length and data after it, and the Format column says
// how to print that data. The <end> entry is both the first and the last entry, and GetMnemonic
// always scans the whole array.
const OpcodeInfo Opcodes[] = {
    {0x00, "<end>", 0},
    {0x04, "next_frame", 0}, {0x05, "prev_frame", 0}, {0x06, "play", 0}, {0x07, "stop", 0},
    {0x08, "toggle_qlty", 0}, {0x09, "stop_sounds", 0}, {0x0A, "add", 0}, {0x0B, "sub", 0}, {0x0C, "mul", 0},
    {0x0D, "div", 0}, {0x0E, "equ", 0}, {0x0F, "lt", 0}, {0x10, "and", 0}, {0x11, "or", 0}, {0x12, "not", 0},
    {0x13, "str_eq", 0}, {0x14, "str_len", 0}, {0x15, "substr", 0}, {0x17, "pop", 0}, {0x18, "floor", 0},
    {0x1C, "get_var", 0}, {0x1D, "set_var", 0}, {0x20, "set_target2", 0}, {0x21, "str_cat", 0},
    {0x22, "get_prop", 0}, {0x23, "set_prop", 0}, {0x24, "dup_sprite", 0}, {0x25, "rem_sprite", 0},
    {0x26, "trace", 0}, {0x27, "start_drag", 0}, {0x28, "stop_drag", 0}, {0x29, "str_lt", 0},
    {0x2A, "throw", 0}, {0x2B, "cast_object", 0}, {0x2C, "implements", 0}, {0x30, "random", 0},
    {0x31, "mb_length", 0}, {0x32, "ord", 0}, {0x33, "chr", 0}, {0x34, "get_timer", 0}, {0x35, "substr_mb", 0},
    {0x36, "ord_mb", 0}, {0x37, "chr_mb", 0}, {0x3A, "delete", 0}, {0x3B, "delete2", 1}, {0x3C, "set_local", 0},
    {0x3D, "call_func", 0}, {0x3E, "return", 0}, {0x3F, "mod", 0}, {0x40, "new", 0}, {0x41, "decl_local", 0},
    {0x42, "decl_array", 0}, {0x43, "decl_obj", 0}, {0x44, "type_of", 0}, {0x45, "get_target", 0},
    {0x46, "enumerate", 0}, {0x47, "add_t", 0}, {0x48, "lt_t", 0}, {0x49, "eq_t", 0}, {0x4A, "number", 0},
    {0x4B, "string", 0}, {0x4C, "dup", 0}, {0x4D, "swap", 0}, {0x4E, "get_member", 0}, {0x4F, "set_member", 0},
    {0x50, "inc", 0}, {0x51, "dec", 0}, {0x52, "call_method", 0}, {0x53, "new_method", 0},
    {0x54, "is_inst_of", 0}, {0x55, "enum_object", 0}, {0x60, "bit_and", 0}, {0x61, "bit_or", 0},
    {0x62, "bit_xor", 0}, {0x63, "shl", 0}, {0x64, "asr", 0}, {0x65, "lsr", 0}, {0x66, "eq_strict", 0},
    {0x67, "gt_t", 0}, {0x68, "gt_str", 0}, {0x69, "extends", 0},
    {0x81, "goto_frame", 4}, {0x83, "get_url", 1}, {0x87, "store_register", 3}, {0x88, "decl_dict", 7},
    {0x8A, "wait_for_frame", 2}, {0x8B, "set_target", 1}, {0x8C, "goto_frame_lbl", 1},
    {0x8D, "wait_for_fr_exp", 2}, {0x8E, "function2", 9}, {0x8F, "try", 2}, {0x94, "with", 4},
    {0x96, "push_data", 6}, {0x99, "goto", 5}, {0x9A, "get_url2", 2}, {0x9B, "function", 8},
    {0x9D, "branch_if_true", 5}, {0x9E, "call_frame", 2}, {0x9F, "goto_frame_exp", 2},
    {0x00, "<end>", 0},
};

// Reads within [p, end): the zero-terminated text starting at p (cut at end).
const char* NextString(const UByte* p, const UByte* end, const UByte** next)
{
    // Scans for the zero but never past end, so an unterminated text stops at the record's end.
    const UByte* q = p;
    while (q < end && *q)
        ++q;
    *next = q < end ? q + 1 : end;
    // Always hands back p itself, so callers use the result only for next and bound their own
    // printing by end.
    return reinterpret_cast<const char*>(p);
}

// Sends each Out call as its own LogMessageVarg call, all with the one message code given at
// construction. A listing line is therefore the run of calls up to the "\n".
class Lister
{
public:
    Lister(GMvLog* log, unsigned code) : Log(log), Code(code) {}
    void Out(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        Log->LogMessageVarg(Code, format, args);
        va_end(args);
    }
    // Quoted text of [p, end) written character by character, up to its
    // terminating zero or, for a record's whole data, past any zero.
    void Quoted(const UByte* p, const UByte* end, bool stopAtZero = true)
    {
        Out("\"");
        for (; p < end && (*p || !stopAtZero); ++p)
            Out("%c", *p);
        Out("\"");
    }

private:
    GMvLog* Log;
    unsigned Code;
};

// Little-endian: the bytes 0x34 0x12 give 0x1234 (4660). If fewer than two bytes remain before
// end, the result is 0.
unsigned ReadU16(const UByte* p, const UByte* end) { return p + 2 <= end ? unsigned(p[0] | (p[1] << 8)) : 0; }

}  // namespace

// Returns null for a code not in the table. In that case the format stays Arg_Hex, so the record's
// data is dumped as hex.
const char* GASActionListing::GetMnemonic(UByte code, int* argFormat)
{
    const char* found = nullptr;
    int format = Arg_Hex;
    // The scan runs to the terminating entry; the last match wins.
    for (const OpcodeInfo& op : Opcodes)
    {
        if (op.Code == code)
        {
            found = op.Mnemonic;
            format = op.Format;
        }
    }
    if (argFormat)
        *argFormat = format;
    return found;
}

void GASActionListing::LogDisasm(GMvLog* log, unsigned messageCode, const UByte* data, unsigned size)
{
    // An empty record has no opcode byte to read, so nothing is logged.
    if (!log || !data || size == 0)
        return;
    Lister out(log, messageCode);
    UByte code = data[0];
    int format = Arg_Hex;
    const char* mnemonic = GetMnemonic(code, &format);
    if (mnemonic)
        out.Out("%-15s", mnemonic);
    else
        out.Out("<unknown>[0x%02X]", code);
    // Codes below 0x80 are a single byte with no length or data, so only the mnemonic line is
    // written.
    if (code < 0x80)
    {
        out.Out("\n");
        return;
    }
    const UByte* end = data + size;
    // The declared data length comes from the two bytes after the opcode, and is 0 if the record
    // is shorter than three bytes.
    unsigned length = ReadU16(data + 1, end);
    const UByte* p = data + 3 < end ? data + 3 : end;
    // The printed range ends at whichever comes first, the declared length or the record's size.
    // For example, with size 10 and length 4 the range is data+3 to data+7. With length 20 it
    // stays data+3 to data+10.
    if (p + length < end)
        end = p + length;
    switch (format)
    {
    case Arg_String:
        out.Out(" ");
        // The whole declared range is printed, including any zero bytes inside it.
        out.Quoted(p, end, false);
        out.Out("\n");
        break;
    case Arg_U8:
        out.Out(" %d\n", p < end ? int(*p) : 0);
        break;
    case Arg_U16:
        out.Out(" %d\n", int(ReadU16(p, end)));
        break;
    case Arg_S16:
        // The 16 bits are reinterpreted as signed, so 0xFFFE prints as -2.
        out.Out(" %d\n", int(SInt16(ReadU16(p, end))));
        break;
    case Arg_PushData:
        out.Out("\n");
        while (p < end)
        {
            // Each pushed value starts with one type byte. The bytes that follow depend on that
            // type. An unknown type prints an empty tabbed line, and the next byte is then read as
            // another type byte.
            UByte type = *p++;
            out.Out("\t\t");
            switch (type)
            {
            case 0:
            {
                const UByte* next;
                // Only next is used here, to step past the terminating zero; the text itself is
                // printed by Quoted.
                NextString(p, end, &next);
                out.Quoted(p, end);
                out.Out("\n");
                p = next;
                break;
            }
            case 1:
            {
                // A short value prints as 0.0, but p still advances by the full four bytes, which
                // ends the loop.
                float f = 0;
                if (p + 4 <= end)
                    std::memcpy(&f, p, 4);
                p += 4;
                out.Out("(Float) %f\n", double(f));
                break;
            }
            case 2:
                out.Out("NULL\n");
                break;
            case 3:
                out.Out("undef\n");
                break;
            case 4:
                out.Out("reg[%d]\n", p < end ? int(*p) : 0);
                ++p;
                break;
            case 5:
                out.Out("bool(%d)\n", p < end ? int(*p) : 0);
                ++p;
                break;
            case 6:
            {
                // The eight bytes are reassembled with their two 4-byte halves swapped, the second
                // half first. Fewer than eight remaining bytes print as zero.
                UByte bytes[8] = {};
                if (p + 8 <= end)
                {
                    std::memcpy(bytes, p + 4, 4);
                    std::memcpy(bytes + 4, p, 4);
                }
                double d;
                std::memcpy(&d, bytes, 8);
                p += 8;
                out.Out("(double) %f\n", d);
                break;
            }
            case 7:
            {
                // A little-endian 32-bit copy straight from memory. If fewer than four bytes
                // remain, it prints 0.
                SInt32 i = 0;
                if (p + 4 <= end)
                    std::memcpy(&i, p, 4);
                p += 4;
                out.Out("(int) %d\n", int(i));
                break;
            }
            case 8:
                out.Out("DictLookup[%d]\n", p < end ? int(*p) : 0);
                ++p;
                break;
            case 9:
                out.Out("DictLookupLg[%d]\n", int(ReadU16(p, end)));
                p += 2;
                break;
            default:
                break;
            }
        }
        break;
    case Arg_DeclDict:
    {
        // The 16-bit count of strings comes first. Each string is zero-terminated and is printed
        // between quotes.
        unsigned count = ReadU16(p, end);
        p += 2;
        out.Out(" [%d]\n", int(count));
        // Once p reaches end, each further iteration prints an empty quote and the error text,
        // until count strings have been listed.
        for (unsigned i = 0; i < count && p <= end; ++i)
        {
            out.Out("\t\t\"");
            while (p < end && *p)
                out.Out("%c", *p++);
            // Each string past the record's end says so.
            if (p >= end)
            {
                out.Out("<disasm error -- length exceeded>\n");
                continue;
            }
            ++p;
            out.Out("\"\n");
        }
        break;
    }
    case Arg_Function:
    case Arg_Function2:
    {
        // The layout is a zero-terminated name, then a 16-bit argument count, then the arguments,
        // then a trailing 16-bit length.
        const UByte* next;
        const UByte* name = p;
        NextString(p, end, &next);
        p = next;
        unsigned argCount = ReadU16(p, end);
        p += 2;
        // The name is written as it stands, however long.
        out.Out("\n\t\tname = '");
        for (const UByte* c = name; c < end && *c; ++c)
            out.Out("%c", *c);
        if (format == Arg_Function)
        {
            out.Out("', ArgCount = %d\n", int(argCount));
            for (unsigned i = 0; i < argCount && p < end; ++i)
            {
                const UByte* arg = p;
                NextString(p, end, &next);
                out.Out("\t\targ[%d] - '", int(i));
                for (const UByte* c = arg; c < end && *c; ++c)
                    out.Out("%c", *c);
                out.Out("'\n");
                p = next;
            }
        }
        else
        {
            // In the function2 layout, one register-count byte and a 16-bit flag word come between
            // the argument count and the arguments.
            unsigned regCount = p < end ? *p : 0;
            ++p;
            unsigned flags = ReadU16(p, end);
            p += 2;
            out.Out("', ArgCount = %d, RegCount = %d\n", int(argCount), int(regCount));
            // Prints bits 8 down to 0 of the flag word, one per label. Higher bits are not shown.
            out.Out("\t\t        pg = %d\n\t\t        pp = %d\n\t\t        pr = %d\n\t\tss = %d, ps = %d\n"
                    "\t\tsa = %d, pa = %d\n\t\tst = %d, pt = %d\n",
                    (flags >> 8) & 1, (flags >> 7) & 1, (flags >> 6) & 1, (flags >> 5) & 1, (flags >> 4) & 1,
                    (flags >> 3) & 1, (flags >> 2) & 1, (flags >> 1) & 1, flags & 1);
            // Each argument is one register byte followed by a zero-terminated name.
            for (unsigned i = 0; i < argCount && p < end; ++i)
            {
                int reg = *p++;
                const UByte* arg = p;
                NextString(p, end, &next);
                out.Out("\t\targ[%d] - reg[%d] - '", int(i), reg);
                for (const UByte* c = arg; c < end && *c; ++c)
                    out.Out("%c", *c);
                out.Out("'\n");
                p = next;
            }
        }
        // This is the 16-bit value after the last argument, and it prints 0 if the record ends
        // first.
        out.Out("\t\tfunction length = %d\n", int(ReadU16(p, end)));
        break;
    }
    // Arg_None, Arg_Hex and any other format are dumped as space-separated hex bytes over the
    // clamped range.
    default:
        for (; p < end; ++p)
            out.Out(" 0x%02X", *p);
        out.Out("\n");
        break;
    }
}
