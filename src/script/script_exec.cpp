/*
 * Advances script executions and carries out their calls and slower operations. An execution owns
 * a stack of frames and a list of child sequences; Update runs the children first, then counts
 * down m_wait, then runs the top frame until it suspends or no frame is left. SlowOp and Call work
 * on that top frame, and either push a frame, start a child or ask for a suspension, which Update
 * acts on. Running executions are listed in s_executions, so Enter and Leave must pair on each
 * path, and immediate frames take their memory from one shared arena.
 */
#include "script/script_exec.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/debug/debug_channels.h"
#include "core/fatal/fatal_error.h"
#include "core/memory/allocator.h"
#include "script/garbage_collector.h"
#include "script/native_script_type.h"
#include "script/script_containers.h"
#include "script/script_data.h"
#include "script/script_exec_internal.h"
#include "script/script_image.h"
#include "script/script_object.h"
#include "script/script_type.h"

namespace qel {

// --- arithmetic ----------------------------------------------------------------

int32_t ScriptIntDivide(int32_t a, int32_t b) {
    // Division by zero saturates by the sign of a: 7 / 0 gives INT32_MAX, -7 / 0 gives INT32_MIN
    // and 0 / 0 gives 0. The next case also needs its own answer, because the true quotient
    // 2147483648 does not fit and the C++ division would be undefined.
    if (b == 0) return a < 0 ? INT32_MIN : a == 0 ? 0 : INT32_MAX;
    if (a == INT32_MIN && b == -1) return INT32_MIN;
    return a / b;
}

int32_t ScriptIntRemainder(int32_t a, int32_t b) {
    if (b == 0 || (a == INT32_MIN && b == -1)) return 0;
    return a % b;
}

float ScriptFloatDivide(float a, float b) {
    // The test matches negative zero too, so only the sign of a decides: 1 / -0 gives +kFloatMax.
    // A NaN numerator fails both comparisons and also gives +kFloatMax.
    if (b == 0.0f) return a < 0.0f ? -kFloatMax : a == 0.0f ? 0.0f : kFloatMax;
    return a / b;
}

int32_t ScriptFloatToInt(float f) {
    // Floats near -2^31 are 256 apart below it, so the lower bound is the first float under
    // INT32_MIN, and INT32_MIN itself still passes. Too large a positive value also gives
    // INT32_MIN, not INT32_MAX: 3e9 becomes -2147483648.
    if (!(f > -2147483904.0f && f < 2147483648.0f)) return INT32_MIN;  // NaN or out of range
    return static_cast<int32_t>(f);
}

// Reads leading decimal digits and stops at the first other character: "12ab" gives 12 and "ab"
// gives 0. The parse is 64 bits wide, so "3000000000" arrives whole and is then clamped to
// INT32_MAX.
int32_t ScriptStringToInt(const char* text) {
    if (!text) return 0;
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// --- executions ------------------------------------------------------------------

int32_t ScriptExec_GetDepth() { return static_cast<int32_t>(s_executions.size()); }

void ScriptExec_EnterExecution(ScriptExec* exec) {
    s_executions.push_back(exec);
    if (static_cast<int32_t>(s_executions.size()) > kMaxExecutions) Overflow();
}

void ScriptExec_LeaveExecution() {
    if (!s_executions.empty()) s_executions.pop_back();
    // The frame pool is drained only when the outermost execution leaves; nested ones keep it for
    // those still running.
    if (s_executions.empty()) DrainFramePool();
}

// Only marks frames, since they may be in use further up the call chain. Each Update pops a marked
// frame when it comes to the top instead of running it. Executions that are not running at the
// moment are not reached.
void ScriptExec_AbortFramesOf(ScriptObject* object) {
    for (ScriptExec* e : s_executions)
        if (e)
            for (ScriptFrame* f = e->TopFrame(); f; f = f->next)
                if (f->self == object) f->aborted = true;
}

const uint32_t* ScriptExec_OpcodeCounters() { return s_counters; }
void ScriptExec_ResetOpcodeCounters() { std::memset(s_counters, 0, sizeof s_counters); }
void ScriptExec_LogOpcodeCounters() {
    for (uint32_t i = 0; i < 256; ++i)
        if (s_counters[i]) QEL_DPRINTF(g_dcScriptOptional, "opcode %d: %u\n", static_cast<int32_t>(i), s_counters[i]);
}

ScriptExec::ScriptExec(ScriptObject* self, ScriptFunctionEntry* entry, int32_t argc, const uint32_t* args,
                       Ref32<void> result) {
    if (GCNode* node = GC_GetNode(GetGCNode())) node->flags |= kGCNodeTraced;
    ScriptFrame* f = MakeFrame(self, entry, argc, args, result);
    if (!f) return;
    // Made while script code runs (a native starting a state or a call): the
    // running update hands the arena back to where it stood when it began, so
    // a frame that may wait to run cannot stay in it.
    if (!s_executions.empty() && f->kind == 2 && f->arena) {
        // Both ends of the block are worked out before Evacuate, which may return another frame in
        // place of this one.
        const uint32_t from = f->savedTop;
        const uint32_t to = from + ArenaBlockBytes(f);
        f = Evacuate(f);
        ArenaGiveBack(from, to);
    }
    PushFrame(f);
}

// Makes a fork: a frame of kind 1 that starts at the parent's pc and shares its data block, so
// both see the same parameters and locals. The state is read afresh from the object, not taken
// from the parent.
ScriptExec::ScriptExec(const ScriptFrame& parent) {
    if (GCNode* node = GC_GetNode(GetGCNode())) node->flags |= kGCNodeTraced;
    ScriptFrame* f = NewFrame();
    f->kind = 1;
    f->self = parent.self;
    // During marking the collector may already have passed over whatever refers to this object, so
    // a newly made reference has to shade it.
    if (GC_GetPhase() == kGCPhaseMarking) ShadeGCObject(f->self);
    f->pc = parent.pc;
    f->data = parent.data;
    f->function = parent.function;
    f->state = f->self ? f->self->GetState() : 0;
    // The copy starts on an empty stack.
    f->trusted = parent.trusted && parent.sp == -1;
    PushFrame(f);
}

ScriptExec::~ScriptExec() {
    while (m_frames) PopFrame();
    // Frees the list nodes only. The sequences are collected objects and are not destroyed here,
    // unlike in Stop.
    while (m_children) {
        Child* c = m_children;
        m_children = c->next;
        GetDefaultAllocator()->Free(c);
    }
}

void ScriptExec::PushFrame(ScriptFrame* frame) {
    if (++m_depth > kMaxFramesPerExecution) {
        // Unbounded recursion inside one execution: the same stop as too many
        // nested executions, with the call stack written first.
        frame->next = m_frames;
        m_frames = frame;
        // The lines below rely on Overflow not returning: the frame is already the head, and
        // linking it again would make it its own successor.
        Overflow();
    }
    frame->next = m_frames;
    m_frames = frame;
}

// Needs at least one frame. The frame is unlinked before it is destroyed, so the list never holds
// a frame that is being torn down.
void ScriptExec::PopFrame() {
    ScriptFrame* f = m_frames;
    m_frames = f->next;
    --m_depth;
    DestroyFrame(f);
}

// Puts the child at the head, so the newest child is updated first. Null is ignored, which lets a
// latent native start nothing.
void ScriptExec::AddChild(ScriptSequence* child) {
    if (!child) return;
    if (GC_GetPhase() == kGCPhaseMarking) ShadeGCObject(child);
    auto* c = static_cast<Child*>(Take(sizeof(Child)));
    c->next = m_children;
    c->sequence = child;
    m_children = c;
}

void ScriptExec::Stop() {
    for (ScriptExec* e : s_executions) {
        if (e != this) continue;
        // Running further up: the aborted top frame ends it there.
        if (m_frames && !m_frames->aborted) DumpCallStack();
        return;
    }
    while (m_children) {
        Child* c = m_children;
        m_children = c->next;
        ScriptSequence* s = c->sequence;
        GetDefaultAllocator()->Free(c);
        DestroySequence(s);
    }
    while (m_frames) PopFrame();
}

void ScriptExec::Trace() {
    for (ScriptFrame* f = m_frames; f; f = f->next) {
        // A frame of kind 1 shares its data with the frame it was forked from, so the members are
        // traced only through the frame that owns them. Parameters and locals lie in the same
        // block and are described by two separate lists.
        if (f->kind != 1 && f->function) {
            if (const ScriptFunctionInfo* info = InfoOf(f->function)) TraceMembers(info->params, f->data);
            TraceMembers(f->function->locals, f->data);
        }
        ShadeGCObject(f->self);
    }
    for (Child* c = m_children; c; c = c->next) ShadeGCObject(c->sequence);
}

void ScriptExec::Update(float dt) {
    if (!IsRunning()) return;
    if (m_frames->aborted) {
        Stop();
        return;
    }
    ScriptExec_EnterExecution(this);
    // When the update ends no frame of this execution is left in the frame
    // arena (each finished or moved to the allocator), so the arena goes back
    // to where it stood before the first of them took memory: the call's own
    // frame, made with the execution, took its block below the present top.
    // Only while that block is still the arena's last one: an execution made
    // and queued before another took arena memory must not give the other's
    // block away.
    uint32_t arenaTop = s_arenaTop;
    // Walks from the newest frame down. With the arena at 300, a frame that saved 200 and holds
    // 100 bytes lowers the mark to 200, and the next, which saved 120 and holds 80, lowers it to
    // 120. A frame whose block does not end at the mark changes nothing.
    for (const ScriptFrame* f = m_frames; f; f = f->next)
        if (f->kind == 2 && f->arena && f->function && f->savedTop < arenaTop &&
            f->savedTop + ImmediateBlockBytes(f->function) == arenaTop)
            arenaTop = f->savedTop;
    // Walks the links rather than the nodes, so a finished child can be unlinked in place.
    for (Child** link = &m_children; *link;) {
        Child* c = *link;
        c->sequence->Update(dt);
        if (!c->sequence->IsRunning()) {
            *link = c->next;
            ScriptSequence* s = c->sequence;
            GetDefaultAllocator()->Free(c);
            DestroySequence(s);
        } else {
            link = &c->next;
        }
        // A child's script can abort this execution's own frame, for example by an abort of all
        // frames of the same object. The execution must leave the running list before Stop, which
        // returns early for one that is still listed.
        if (m_frames && m_frames->aborted) {
            ScriptExec_LeaveExecution();
            Stop();
            return;
        }
    }
    // While a child is left, the frames do not run and dt is not taken off m_wait.
    if (m_children) {
        ScriptExec_LeaveExecution();
        return;
    }
    // An overshoot stays in m_wait as a credit for the next wait of the same update: 0.1 left and
    // a dt of 0.25 give -0.15, so a following wait of 0.5 suspends with 0.35 to go. What is still
    // negative at the end of the update is dropped.
    m_wait -= dt;
    if (m_wait > 0.0f) {
        ScriptExec_LeaveExecution();
        return;
    }
    TakeStack(m_frames);
    while (m_frames) {
        ScriptFrame* top = m_frames;
        if (!top->aborted) {
            // False means the frame is suspended and stays. True with a new top means that a call
            // pushed a frame, which runs next; true with the same top means that the frame has
            // finished and is popped.
            if (!RunFrame()) break;
            if (m_frames != top) {
                TakeStack(m_frames);
                continue;
            }
        }
        PopFrame();
        if (m_frames) TakeStack(m_frames);
    }
    // Operand stacks go back; a suspended immediate frame keeps its data.
    for (ScriptFrame** link = &m_frames; *link; link = &(*link)->next) {
        GiveBackStack(*link);
        *link = Evacuate(*link);
    }
    // Never above where the frames given back left it: a block below that
    // waited for this one to go has gone with it.
    if (arenaTop < s_arenaTop) s_arenaTop = arenaTop;
    ArenaSettle();
    if (m_wait < 0.0f) m_wait = 0.0f;
    ScriptExec_LeaveExecution();
    // Children do not outlive the frames that started them: when the last frame has ended, those
    // still running are destroyed. This comes after the leave for the same reason as above.
    if (!m_frames && m_children) Stop();
}

// The operations that may call out of the interpreter, on the frame's own pc
// and sp.
int ScriptExec::SlowOp(uint32_t op, uint32_t w, const uint32_t* x) {
    ScriptFrame* f = m_frames;
    uint32_t* st = f->stack;
    const int32_t depth = f->function->stackDepth;
    const uint32_t operand = OpOperand(w);
    // The three helpers keep to the frame's stack. A push beyond the declared depth is dropped, a
    // pop from an empty stack gives 0, and top on an empty stack gives a scratch word that is
    // zeroed at each use, so writes to it are lost.
    auto push = [&](uint32_t v) {
        if (f->sp + 1 < depth) st[++f->sp] = v;
    };
    auto pop = [&]() -> uint32_t { return f->sp >= 0 ? st[f->sp--] : 0; };
    auto top = [&]() -> uint32_t& {
        static uint32_t none;
        none = 0;
        return f->sp >= 0 ? st[f->sp] : none;
    };
    auto self = [&]() { return f->self; };
    (void)w;
    switch (op) {
            case 32: {
                const ScriptDynArrayImpl* array = ContainerRef<ScriptDynArrayImpl>(top());
                top() = array ? AddressOf(array->GetStorage()) : 0;
                push(array && array->GetStorage() ? array->GetCount() : 0);
                break;
            }
            case 35: case 36: case 37: case 38: case 39: case 40: {
                const auto* key = static_cast<const char*>(ArenaPointer(pop()));
                ScriptMapImpl* map = ContainerRef<ScriptMapImpl>(top());
                // Only op 40 inserts a missing key. Ops 38 and 40 leave the address of the value;
                // 35, 36, 37 and 39 load the value itself, or 0 when the key is not found.
                const uint8_t* value = !map ? nullptr : op == 40 ? map->FindOrInsert(key) : map->Lookup(key);
                top() = op >= 38 && op != 39 ? AddressOf(value) : value ? Load(AddressOf(value), Width(op, 35)) : 0;
                break;
            }
            case 41: case 42: case 43: case 44: case 45: {
                const int32_t index = static_cast<int32_t>(pop());
                ScriptMapImpl* map = ContainerRef<ScriptMapImpl>(top());
                const uint8_t* value = map ? map->ValueAt(index) : nullptr;
                top() = op == 44 ? AddressOf(value) : value ? Load(AddressOf(value), Width(op, 41)) : 0;
                break;
            }
            case 48: {
                const uint32_t o = pop();
                const uint32_t a = pop();
                if (a) StoreReference(reinterpret_cast<Ref32<GCObject>*>(At(a)), static_cast<GCObject*>(ArenaPointer(o)));
                break;
            }
            case 49: {
                const uint32_t s = pop();
                const uint32_t a = pop();
                if (a) {
                    auto* slot = reinterpret_cast<Ref32<char>*>(At(a));
                    // The copy is made before the old string is freed, because the source may be
                    // the very string the slot holds.
                    char* copy = ScriptStringCopy(static_cast<const char*>(ArenaPointer(s)));
                    ScriptStringFree(slot->Get());
                    *slot = copy;
                }
                break;
            }
            case 50: {
                ScriptMapImpl* source = ContainerRef<ScriptMapImpl>(pop());
                ScriptMapImpl* to = ScriptMapAt(pop());
                if (to && source) to->Assign(*source);
                break;
            }
            case 51: {
                ScriptDynArrayImpl* source = ContainerRef<ScriptDynArrayImpl>(pop());
                ScriptDynArrayImpl* to = ScriptArrayAt(pop());
                if (to && source) to->Assign(*source);
                break;
            }
            case 52: case 59: {
                const uint32_t s = pop();
                const uint32_t d = pop();
                NativeScriptType* native = NativeScriptType::FromId(x[0]);
                if (!d || !s || !native || (op == 59 && d == s)) break;
                if (op == 52) {
                    native->CopyValue(At(d), At(s));
                } else {
                    const uint32_t size = native->GetValueSize();
                    // Elements lie one value size apart: with a size of 12, element 2 is copied
                    // from s + 24 to d + 24.
                    for (uint32_t i = 0; i < operand; ++i) native->CopyValue(At(d + i * size), At(s + i * size));
                }
                break;
            }
            case 53: case 60: {
                const uint32_t s = pop();
                const uint32_t d = pop();
                const auto* desc = static_cast<const ScriptStructDesc*>(ArenaPointer(x[0]));
                // Copying a structure onto itself must be skipped, since each target member is
                // released before it is constructed from the source.
                if (!d || !s || !desc || (op == 60 && d == s) || d == s) break;
                const uint32_t count = op == 53 ? 1 : operand;
                for (uint32_t k = 0; k < count; ++k) {
                    uint8_t* to = At(d + k * desc->size);
                    const uint8_t* from = At(s + k * desc->size);
                    for (uint32_t i = 0; i < CountedLength(desc->members); ++i) {
                        const ScriptMemberDesc& m = desc->members.Get()[i];
                        if (ScriptValueNeedsRelease(m.type)) ReleaseValue(m.type, to + m.offset);
                        CopyConstructValue(m.type, to + m.offset, from + m.offset);
                    }
                }
                break;
            }
            case 55: {
                const uint32_t s = pop();
                const uint32_t d = pop();
                if (!d || !s || d == s) break;
                for (uint32_t i = 0; i < operand; ++i)
                    StoreReference(reinterpret_cast<Ref32<GCObject>*>(At(d + 4 * i)),
                                   reinterpret_cast<Ref32<GCObject>*>(At(s + 4 * i))->Get());
                break;
            }
            case 56: {
                const uint32_t s = pop();
                const uint32_t d = pop();
                if (!d || !s || d == s) break;
                for (uint32_t i = 0; i < operand; ++i) {
                    auto* to = reinterpret_cast<Ref32<char>*>(At(d + 4 * i));
                    char* copy = ScriptStringCopy(reinterpret_cast<Ref32<char>*>(At(s + 4 * i))->Get());
                    ScriptStringFree(to->Get());
                    *to = copy;
                }
                break;
            }
            case 120: case 121: {
                ScriptFrame copy = *f;
                // The fork is listed as a child before it runs, so Trace reaches it. It runs at
                // once, up to its first suspension. Op 120 then suspends this frame until no child
                // is left, while op 121 carries on beside the fork unless the fork's run aborted
                // this frame.
                auto* fork = new ScriptExec(copy);
                AddChild(fork);
                fork->Update(0.0f);
                if (op == 120 || f->aborted) return kOpSuspend;
                break;
            }
            case 122:
                if (!m_children) return kOpDone;
                // Steps back onto this one-word instruction, so it is tested again on resuming and
                // ends the frame only once no child is left.
                f->pc -= 1;
                return kOpSuspend;
            case 123: return kOpDone;
            case 124: return f->aborted ? kOpDone : kOpSuspend;
            case 125: {
                const int32_t state = static_cast<int32_t>(pop());
                if (self()) self()->ChangeState(state);
                return kOpDone;
            }
            case 126: {
                auto* type = static_cast<ScriptType*>(ArenaPointer(x[0]));
                auto* o = static_cast<ScriptObject*>(ArenaPointer(top()));
                // A checked cast: an object that does not derive from the type, or a type that is
                // null, leaves 0.
                if (o && !(type && o->GetType()->DerivesFrom(type))) top() = 0;
                break;
            }
            case 127: {
                auto* type = static_cast<ScriptType*>(ArenaPointer(x[0]));
                ScriptObject* o = nullptr;
                if (type && type->IsLinked() && type->GetNativeType()) o = type->GetNativeType()->CreateObject(type);
                if (o) o->StartObject();
                push(o ? ArenaOffsetOf(o) : 0);
                break;
            }
            case 128:
                m_wait += W2F(pop());
                if (m_wait > 0.0f) return kOpSuspend;
                break;
            case 129: case 130: case 131: case 132: {
                auto* ref = static_cast<ScriptDtpStructRef*>(ArenaPointer(top()));
                void* record = ref ? ref->GetRecord() : nullptr;
                // The loads work on arena offsets, so a record outside the arena reads as 0. With
                // a record at 0x1000 and operand 8, op 131 loads the word at 0x1008 and op 132
                // leaves 0x1008 itself.
                if (!record || !ArenaContains(record)) {
                    top() = 0;
                } else {
                    const uint32_t base = ArenaOffsetOf(record);
                    top() = op == 132 ? base + operand : Load(base + operand, op == 129 ? 1 : op == 130 ? 2 : 4);
                }
                break;
            }
            case 133: {
                const uint32_t r = pop();
                const uint32_t a = pop();
                if (!a) break;
                auto* slot = reinterpret_cast<Ref32<ScriptDtpStructRef>*>(At(a));
                auto* ref = static_cast<ScriptDtpStructRef*>(ArenaPointer(r));
                // The new reference is counted before the old one is released; if both are the
                // same object with a count of 1, the other order would destroy it.
                if (ref) ref->AddRef();
                if (ScriptDtpStructRef* old = slot->Get()) old->Release();
                *slot = ref;
                break;
            }
            default:
                if (op >= 101 && op <= 119) {
                    const int r = Call(op, operand, x);
                    if (r == 1) return kOpDone;   // a frame was pushed
                    if (r == 2) return kOpSuspend;  // suspend
                }
                break;  // 0 and 134-255: ignored

    }
    return kOpContinue;
}

// Returns 0 to go on, 1 when a frame was pushed and 2 to suspend. Codes 101-106 call immediately
// and can store a result; 107-112 start a child and suspend; 113-118 start a child and go on; 119
// suspends only with operand 0. Child calls have no result address.
int ScriptExec::Call(uint32_t code, uint32_t operand, const uint32_t* x) {
    ScriptFrame* f = m_frames;
    uint32_t* st = f->stack;
    auto pop = [&]() -> uint32_t { return f->sp >= 0 ? st[f->sp--] : 0; };
    const bool onObject =
        code == 101 || code == 105 || code == 106 || code == 111 || code == 112 || code == 117 || code == 118;
    const bool needsData = onObject && code != 101;
    const bool immediate = code <= 106;
    const bool suspends = (code >= 107 && code <= 112) || (code == 119 && operand == 0);
    if (code == 119 && x[0] == 0) return 0;

    ScriptObject* target = f->self;
    if (onObject) target = static_cast<ScriptObject*>(ArenaPointer(pop()));
    const ScriptFunctionInfo* info = nullptr;
    ScriptFunctionEntry* entry = nullptr;
    auto slotEntry = [](ScriptObject* o, uint32_t slot) -> ScriptFunctionEntry* {
        return o && o->GetData() ? o->GetStateFunction(o->GetState(), slot) : nullptr;
    };
    switch (code) {
        case 104: case 110: case 116:
            info = static_cast<const ScriptFunctionInfo*>(ArenaPointer(x[0]));
            entry = info ? slotEntry(f->self, info->slot) : nullptr;
            break;
        case 106: case 112: case 118:
            info = static_cast<const ScriptFunctionInfo*>(ArenaPointer(x[0]));
            entry = info ? slotEntry(target, info->slot) : nullptr;
            break;
        case 103: case 109: case 115: {
            info = static_cast<const ScriptFunctionInfo*>(ArenaPointer(x[1]));
            auto* type = static_cast<ScriptType*>(ArenaPointer(x[0]));
            const ScriptTypeImage* image = type ? type->GetImage() : nullptr;
            if (info && image && info->slot < image->slotCount && !image->slots.IsNull() && f->self) {
                if (ScriptSlotBlock* block = image->slots.Get()[info->slot].Get()) {
                    const uint32_t state = f->self->GetState();
                    // Looks in the slot table of the named type, not of the object's own type.
                    // With 3 entries, state 2 takes entry 2, and state 5 falls back to entry 0.
                    if (block->count) entry = block->Entries()[state < block->count ? state : 0].Get();
                }
            }
            break;
        }
        default:
            entry = static_cast<ScriptFunctionEntry*>(ArenaPointer(x[0]));
            info = InfoOf(entry);
            break;
    }
    // Arguments, then the result address below them. With no function
    // description (a call the link step could not bind) fewer words are taken
    // than the code check counted.
    if (!info) f->trusted = false;
    const uint32_t argc = info ? CountedLength(info->params) : 0;
    // Arguments of the usual counts stay off the heap.
    uint32_t fewArgs[16];
    std::vector<uint32_t> manyArgs;
    uint32_t* args = fewArgs;
    if (argc > 16) {
        manyArgs.resize(argc);
        args = manyArgs.data();
    }
    // The last argument is on top of the stack, so the array is filled from its end: after pushes
    // of 1, 2, 3 the first pop goes to args[2].
    for (uint32_t i = argc; i-- > 0;) args[i] = pop();
    const uint32_t result = immediate && Returns(info) ? pop() : 0;
    const Ref32<void> resultRef = Ref32<void>::FromOffset(result);

    // Decided only after the operands are popped, so that a skipped call still takes its arguments
    // off the stack. A skipped call of a suspending code suspends all the same.
    bool skip = !entry || !target || (needsData && !target->GetData());
    const bool native = code == 101 || code == 107 || code == 113 || (entry && (entry->flags & kFunctionNative));
    NativeFunction nf;
    if (!skip && native) {
        nf = GetNativeFunction(entry->nativeFunction);
        if (!nf.immediate && !nf.latent) {
            QEL_DPRINTF(g_dcScriptCritical, "Call of an unbound native function (code %u)\n", code);
            skip = true;
        }
    }
    if (skip) return suspends ? 2 : 0;

    if (immediate) {
        if (native) {
            // For code 101, a native that returns a value is not called at all when the result
            // address is 0.
            if (code == 101 && Returns(info) && result == 0) return 0;
            NativeCall(nf.immediate, target, static_cast<int32_t>(argc), args, resultRef);
            return 0;
        }
        if (code == 101) return 0;
        if (info->kind == kFunctionImmediate) {
            if (ScriptFrame* frame = MakeFrame(target, entry, static_cast<int32_t>(argc), args, resultRef)) {
                PushFrame(frame);
                return 1;
            }
            return 0;
        }
        // A function that is not of the immediate kind gets an execution of its own, even from an
        // immediate call. It runs once here under a root, since nothing else need refer to it yet;
        // if it is still running it is handed to the target object, and otherwise it is destroyed.
        auto* exec = new ScriptExec(target, entry, static_cast<int32_t>(argc), args, resultRef);
        GCRoot hold(exec);
        exec->Update(0.0f);
        hold.Release();
        if (exec->IsRunning())
            target->AddSequence(exec);
        else
            DestroySequence(exec);
        return 0;
    }
    ScriptSequence* child = nullptr;
    if (native) {
        if (nf.latent) child = nf.latent(target, static_cast<int32_t>(argc), args);
    } else {
        child = new ScriptExec(target, entry, static_cast<int32_t>(argc), args, Ref32<void>());
    }
    if (child) {
        AddChild(child);
        child->Update(0.0f);
    }
    if (suspends) return 2;
    // The child's first update may have aborted this frame, which then must not go on.
    return f->aborted ? 2 : 0;
}

}  // namespace qel
