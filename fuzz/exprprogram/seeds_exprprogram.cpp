// Seeds of the animation-program target: the demo turntable's program, one
// that queues plays (alone and collected) and one that loops for ever.
#include "anim/expr_evaluator.h"
#include "datagen/object_writer.h"
#include "exprprogram_input.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(exprprogram) {
    seeds.Input("turntable", exprprogram_fuzz::Encode(datagen::DemoTurntableProgram()));
    const uint32_t push = ExprInstruction(kExprPushWord);
    const uint32_t native = ExprInstruction(kExprNative);
    const uint32_t one = 0x3F800000u;
    datagen::ObjectDefinitionSpec::AnimProgramSpec plays;
    // Queue request 0 (kind 3, looping), then collect request 1 and run the
    // collection; the update asks the player markup queries.
    plays.code = {push, 0, push, 0x0B, push, one, push, one, push, 0, push, kExprNativeQueuePlay, native,
                  push, 0, push, 0, push, kExprNativeCollect, native,
                  push, 1, push, 2, push, 0, push, 0, push, 0, push, kExprNativeQueuePlay, native,
                  push, 0, push, kExprNativeRunCollection, native, ExprInstruction(kExprReturn)};
    plays.entries[kAnimProgramUpdate] = static_cast<uint32_t>(plays.code.size());
    plays.code.insert(plays.code.end(), {push, 1, push, kExprNativePathAligned, native, ExprInstruction(kExprJumpIfFalse, 0),
                                         ExprInstruction(kExprReturn)});
    plays.entries[kAnimProgramStop] = static_cast<uint32_t>(plays.code.size() - 1);
    seeds.Input("queued-and-collected-plays", exprprogram_fuzz::Encode(plays));
    datagen::ObjectDefinitionSpec::AnimProgramSpec loop;
    loop.code = {ExprInstruction(kExprJump, -1), ExprInstruction(kExprReturn)};
    loop.entries[kAnimProgramStop] = 1;
    seeds.Input("endless", exprprogram_fuzz::Encode(loop));
    for (uint8_t op : {kExprPushWord, kExprJump, kExprJumpIfFalse, kExprNative, kExprReturn, kExprDivide})
        seeds.Word32("op", ExprInstruction(op));
}
