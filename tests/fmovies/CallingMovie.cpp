/*
 * Builds a one-frame uncompressed SWF whose DoAction defines two functions that call
 * flash.external.ExternalInterface.call: ask(x) passes "asked", x, 2.5, true, undefined and null
 * and returns "answered " followed by x, a space and the typeof of the result; ping passes only
 * "ping" and drops the result.
 */
#include "fmovies/CallingMovie.h"

namespace fmoviestest {

using namespace qv::swf;

qv::swf::Bytes callingMovie() {
    ActionAssembler a;
    auto pushInterface = [&] {
        a.PushString("flash").Op(aGetVariable).PushString("external").Op(aGetMember);
        a.PushString("ExternalInterface").Op(aGetMember);
    };
    ActionAssembler::Label askEnd = a.NewLabel(), pingEnd = a.NewLabel();
    a.DefineFunction("ask", {"x"}, askEnd);
    a.PushString("answered ").PushString("x").Op(aGetVariable).Op(aAdd2).PushString(" ").Op(aAdd2);
    a.Push({ActionAssembler::Value::Nul(), ActionAssembler::Value::Undef(), ActionAssembler::Value::Bool(true),
            ActionAssembler::Value::Dbl(2.5)});
    // CallMethod pops its arguments top first, so they are pushed last to first, with the count 6
    // above them.
    a.PushString("x").Op(aGetVariable).PushString("asked").Push({ActionAssembler::Value::Int(6)});
    pushInterface();
    a.PushString("call").Op(aCallMethod).Op(0x44 /* typeof */).Op(aAdd2).Op(aReturn);
    a.Bind(askEnd);
    a.DefineFunction("ping", {}, pingEnd);
    a.PushString("ping").Push({ActionAssembler::Value::Int(1)});
    pushInterface();
    a.PushString("call").Op(aCallMethod).Op(aPop);
    a.Bind(pingEnd);
    MovieWriter m(Signature::Fws, 8);
    m.SetFrameRect({0, 2000, 0, 2000}).SetFrameCount(1);
    m.Add(kDoAction, tags::DoAction(a.End().Finish())).ShowFrame().End();
    return m.Build();
}

}  // namespace fmoviestest
