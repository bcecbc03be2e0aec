// The "atom", "joint", "motor" and "multibody" script values: what their
// natives read and push on the object's bodies and joints, the requests they
// queue, their diagnostics and neutral results, and the script positions
// they return.
#include "instance/values/multibody_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../script/script_fixture.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/messages/anchor.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance_pool.h"
#include "instance/messages/instance_query.h"
#include "instance_test_support.h"
#include "instance/values/instance_values.h"
#include "instance/values/value_owner.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/instance_multibody.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/position_list.h"
#include "script/native_args.h"
#include "script/script_object.h"
#include "script/script_values.h"

namespace {

using datagen::ScriptTypeBuilder;
using scripttest::CapturedLog;
using instance_test::ArenaZeroed;
using instance_test::PointAnchor;
using qel::Vector3;

// Ids under which SetUp builds the types and by which Call looks them up.
constexpr uint32_t kAtomType = 3430, kJointType = 3431, kMotorType = 3432, kMultibodyType = 3433,
                   kPlainType = 3434;
constexpr const char* kGame = "game/script/game/game";

// What the object answers: its atoms (the array may be absent), its joints,
// whether it is breakable and in state 204.
struct ObjectAnswers {
    // The defaults describe an object with two atoms and two joints; SetUp restores them before
    // each test and fills in the pointers.
    Instance* atoms[2] = {};
    // When false, query 322 answers null while query 321 still reports atomCount, so the count and
    // the array can disagree.
    bool hasAtomArray = true;
    int32_t atomCount = 2;
    Joint* joints[2] = {};
    int32_t jointCount = 2;
    uintptr_t breakable = 0;
    uintptr_t state204 = 0;
};
// The handlers are plain functions given only the instance, so their answers and the messages they
// record live at file level.
ObjectAnswers g_object;
std::vector<std::string> g_messages;
uintptr_t g_parentBreakable = 1;

uintptr_t ObjectQuery(Instance*, int32_t query) {
    // The index a query asks about travels beside the call as query data. Here it selects a joint,
    // and an index outside 0 to 1 answers no joint.
    const auto j = static_cast<int32_t>(INSTANCE_GetQueryData());
    switch (query) {
        case 204: return g_object.state204;
        case 254: return j >= 0 && j < 2 ? reinterpret_cast<uintptr_t>(g_object.joints[j]) : 0;
        // Only joint slot 0 answers yes.
        case 255: return j == 0 ? 1 : 0;
        case 307: return static_cast<uintptr_t>(g_object.jointCount);
        case 321: return static_cast<uintptr_t>(g_object.atomCount);
        case 322: return g_object.hasAtomArray ? reinterpret_cast<uintptr_t>(g_object.atoms) : 0;
        case 366: return g_object.breakable;
        default: return 0;
    }
}
uintptr_t ParentQuery(Instance*, int32_t query) { return query == 366 ? g_parentBreakable : 0; }

uintptr_t RecordMessage(Instance*, int32_t message, uintptr_t data) {
    std::string line = std::to_string(message);
    // Message 14 carries the address of two integers and the others carry the integer itself. The
    // pair is turned into text at once, so nothing depends on the sender's memory later. Atom 1
    // with value 7 is recorded as "14 1 7".
    if (message == 14) {
        int32_t pair[2];
        std::memcpy(pair, reinterpret_cast<const void*>(data), sizeof pair);
        line += " " + std::to_string(pair[0]) + " " + std::to_string(pair[1]);
    } else {
        line += " " + std::to_string(static_cast<int32_t>(data));
    }
    g_messages.push_back(line);
    return 0;
}

// Packs a native's argument into its 32-bit word. The literal's type picks the overload: W(1.0f)
// passes the float's bits and W(1) passes the integer 1, so a wrong suffix compiles and sends a
// different value.
uint32_t W(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}
uint32_t W(int32_t i) { return static_cast<uint32_t>(i); }
float F(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// Fixture that runs the natives as a script would: it builds the four value types, a physics world
// of three bodies and two joints, and an object whose handlers answer from g_object. Tests place
// values in the arena, run a row through Call and read the result block, the bodies or g_messages.
class MultibodyValues : public scripttest::ScriptWorld {
protected:
    void SetUp() override {
        INSTANCE_RegisterMultibodyValueClasses();
        ScriptWorld::SetUp();
        INSTANCE_InitPool();
        PositionList::Head() = nullptr;
        g_object = ObjectAnswers{};
        g_messages.clear();
        g_parentBreakable = 1;
        // The sizes match the value structs, two words for atom and joint, three for motor and one
        // for multibody. `rows` is how many natives the type declares.
        const struct {
            uint32_t id;
            uint16_t script;
            const char* name;
            uint32_t size;
            uint16_t rows;
        } types[] = {{kAtomType, 91, "atom", 8, 5},
                     {kJointType, 92, "joint", 8, 18},
                     {kMotorType, 93, "motor", 12, 4},
                     {kMultibodyType, 94, "multibody", 4, 94}};
        std::vector<datagen::ResSectionSpec> sections;
        for (const auto& t : types) {
            ScriptTypeBuilder b(t.id, 2, t.script);
            b.Name(t.name).PackagePath(kGame).ValueType().States({0}).DataSize(t.size);
            // Function k of a type is bound to native row k, so the row numbers used in the tests
            // index both the type's function list and the native table.
            for (uint16_t row = 0; row < t.rows; ++row) b.Function(datagen::NativeFunctionSpec(16, row));
            sections.push_back(Build(b));
        }
        // A type that is not an instance, used as the wrong kind of owner in the member test.
        ScriptTypeBuilder plain(kPlainType, 6, 95);
        plain.Name("plain").PackagePath("test/script/test/test").States({0}).DataSize(4);
        sections.push_back(Build(plain));
        Load(sections);

        world = MultibodySystem::Create(nullptr);
        MassProperties m;
        // Mass 2 and radius 1. The tests' expected totals, impulses and inertia follow from these.
        m.InitSphere(2.0f, 1.0f);
        for (Body*& b : bodies) {
            b = world->CreateBody();
            b->SetMassProperties(m);
        }
        // Bodies 0 and 1 belong to the atoms and body 2 to the parent, so a test can tell which of
        // them took a push.
        atoms[0].rigidBody = bodies[0];
        atoms[1].rigidBody = bodies[1];
        parent.rigidBody = bodies[2];
        parent.queryHandler = &ParentQuery;
        g_object.atoms[0] = &atoms[0];
        g_object.atoms[1] = &atoms[1];
        // Joint 0 is a hinge about z on body 0, and joint 1 a slider along z on body 1.
        revolute = world->CreateJoint();
        revolute->InitRevolute(nullptr, bodies[0], Vector3(), Vector3(0.0f, 0.0f, 1.0f));
        prismatic = world->CreateJoint();
        prismatic->InitPrismatic(nullptr, bodies[1], Vector3(), Vector3(0.0f, 0.0f, 1.0f));
        g_object.joints[0] = revolute;
        g_object.joints[1] = prismatic;

        object = INSTANCE_Alloc();
        object->queryHandler = &ObjectQuery;
        object->messageHandler = &RecordMessage;
        object->multibody = &multibody;
        // Script values hold this id and not a pointer; 0 stands for no instance.
        id = VALUE_InstanceId(object);
        // Natives return through a 32-bit arena reference, so the result block must be in the
        // arena. Sixteen bytes hold the largest result read from it, a four-word vector.
        result = static_cast<uint32_t*>(ArenaZeroed(16));
    }
    void TearDown() override {
        // Blocks are freed without running destructors, so a test that made anchors must call
        // ReleaseAnchors before it ends.
        for (void* v : arena) qel::GetDefaultAllocator()->Free(v);
        qel::GetDefaultAllocator()->Free(result);
        // The multibody is a member of the fixture and not of the pool, so it is detached before
        // the pool is reset.
        object->multibody = nullptr;
        INSTANCE_InitPool();
        MultibodySystem::Destroy(world);
        PositionList::Head() = nullptr;
        ScriptWorld::TearDown();
    }

    template <class T>
    T* New(const T& value) {
        auto* p = static_cast<T*>(ArenaZeroed(sizeof(T)));
        // Copies the bytes into a zeroed arena block that TearDown frees. No copy constructor or
        // destructor runs on the arena copy, so T must tolerate being copied as raw bytes.
        std::memcpy(static_cast<void*>(p), &value, sizeof(T));
        arena.push_back(p);
        return p;
    }
    // Vector arguments are passed as the arena offset of a four-float value, so the value cannot
    // sit on the stack.
    uint32_t Vec(float x, float y, float z) { return qel::ArenaOffsetOf(New(qel::ScriptVector{x, y, z, 0.0f})); }
    // An anchor value holding a point anchor.
    uint32_t Anchor(const Vector3& at) {
        NtAnchor* value = New(NtAnchor{});
        value->Set(new PointAnchor(at));
        // The value is listed so that ReleaseAnchors can drop what it holds; freeing its block
        // alone would leave the held anchor behind.
        anchors.push_back(value);
        return qel::ArenaOffsetOf(value);
    }
    uint32_t Call(uint32_t typeId, void* value, uint32_t row, std::vector<uint32_t> args = {}) {
        // The fill makes unwritten bytes visible. A native returning a bool may set only the low
        // byte, giving for example 0xAAAAAA01, so callers mask such results with 0xFF.
        std::memset(result, 0xAA, 16);
        const qel::NativeFunction f =
            qel::GetNativeFunction(Type(typeId)->GetImage()->functions.Get()[row].nativeFunction);
        EXPECT_NE(f.immediate, nullptr) << typeId << " row " << row;
        // The expectation above does not stop the test, so a missing native must be skipped here
        // and not called.
        if (f.immediate != nullptr)
            f.immediate(static_cast<qel::ScriptObject*>(value), static_cast<int32_t>(args.size()), args.data(),
                        qel::Ref32<void>(result));
        return result[0];
    }
    // Needs BindMultibody first, since mbValue is null until then.
    uint32_t Mb(uint32_t row, std::vector<uint32_t> args = {}) { return Call(kMultibodyType, mbValue, row, args); }
    // Reads the result block, so it reflects the latest Call only.
    Vector3 ResultVec() const { return Vector3(F(result[0]), F(result[1]), F(result[2])); }

    MultibodySystemImpl* world = nullptr;
    Body* bodies[3] = {};
    Instance atoms[2];
    Instance parent;
    Joint* revolute = nullptr;
    Joint* prismatic = nullptr;
    Instance* object = nullptr;
    InstanceMultibody multibody;
    uint32_t id = 0;
    uint32_t* result = nullptr;
    MultibodyRef* mbValue = nullptr;
    std::vector<void*> arena;
    std::vector<NtAnchor*> anchors;

    void BindMultibody() { mbValue = New(MultibodyRef{id}); }
    void ReleaseAnchors() {
        for (NtAnchor* a : anchors)
            if (AnchorRef* held = a->Get()) {
                held->~AnchorRef();
                qel::GetDefaultAllocator()->Free(held);
            }
        anchors.clear();
    }
};

}  // namespace

TEST_F(MultibodyValues, AJointValueMakesMotorsWithTheAxisClamped) {
    JointRef* joint = New(JointRef{id, 1});
    struct Case {
        int32_t axis;
        // The axis is counted from 1 and stored from 0, clamped to 0 through 2: 2 becomes 1, 7
        // becomes 2 and -5 becomes 0.
        int32_t expected;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {7, 2}, {-5, 0}};
    for (const Case& c : cases) {
        // Rows 16 and 17 build the same motor and differ only in that 16 reports a null instance.
        for (uint32_t row : {16u, 17u}) {
            Call(kJointType, joint, row, {W(c.axis)});
            MotorRef m;
            std::memcpy(&m, result, sizeof m);
            EXPECT_EQ(m.instance, id) << c.axis;
            EXPECT_EQ(m.joint, 1) << c.axis;
            EXPECT_EQ(m.axis, c.expected) << "axis " << c.axis << " row " << row;
        }
    }
    EXPECT_FALSE(Logged("Can't initialize Motor"));
    JointRef* unbound = New(JointRef{0, 1});
    Call(kJointType, unbound, 17, {W(2)});
    EXPECT_FALSE(Logged("Can't initialize Motor")) << "the quiet form";
    Call(kJointType, unbound, 16, {W(2)});
    EXPECT_TRUE(Logged("Can't initialize Motor with null instance."));
    MotorRef m;
    std::memcpy(&m, result, sizeof m);
    EXPECT_EQ(m.axis, 1) << "made all the same";
}

TEST_F(MultibodyValues, JointReadoutsConvertUnitsAndReportAnotherType) {
    bodies[1]->SetAngularVelocity(Vector3(0.0f, 0.0f, 0.01f));
    bodies[1]->SetLinearVelocity(Vector3(0.0f, 0.0f, 0.5f));
    JointRef* slider = New(JointRef{id, 1});
    // The factor turns radians per frame into degrees per second at 30 frames a second: 30 *
    // 57.2958 = 1718.87, so 0.01 reads as about 17.19. The native reports the wrong joint type but
    // still returns the rate.
    EXPECT_NEAR(F(Call(kJointType, slider, 5)), 0.01f * 1718.8733f, 1e-3f) << "hinge rate of the slider";
    EXPECT_TRUE(Logged("RevoluteAngleSpeed: Joint must be of type Revolute."));
    // Logged searches everything captured so far, so the earlier diagnostic has to go before a
    // check that none appears.
    CapturedLog().clear();
    EXPECT_NEAR(F(Call(kJointType, slider, 7)), 0.5f * 29.999998f, 1e-4f) << "units per second";
    EXPECT_FALSE(Logged("Joint must be of type"));

    // A quarter turn of the hinge reads 90 degrees.
    bodies[0]->SetOrientation(qel::Quat(0.0f, 0.0f, std::sin(0.785398f), std::cos(0.785398f)));
    JointRef* hinge = New(JointRef{id, 0});
    // The quaternion holds half the angle, so 0.785398 (45 degrees) makes a turn of 90. Only the
    // size is checked, not the sign.
    EXPECT_NEAR(std::fabs(F(Call(kJointType, hinge, 4))), 90.0f, 1e-3f);
    EXPECT_EQ(Call(kJointType, hinge, 1) & 0xFF, 1u) << "slot 0 in use";

    // No instance, no joint: neutral results and no diagnostic.
    CapturedLog().clear();
    // Two ways to have no joint: an id of 0, and a real object that answers null for joint index
    // 5.
    for (JointRef ref : {JointRef{0, 0}, JointRef{id, 5}}) {
        JointRef* v = New(ref);
        EXPECT_EQ(F(Call(kJointType, v, 5)), 0.0f);
        Call(kJointType, v, 2);
        EXPECT_EQ(ResultVec().x, 0.0f);
    }
    EXPECT_FALSE(Logged("Joint must be of type"));
}

TEST_F(MultibodyValues, MotorsSetTheirAxisInJointUnitsAndReportWhenUnbound) {
    MotorRef* motor = New(MotorRef{id, 0, 0});
    Call(kMotorType, motor, 1, {W(180.0f)});
    // 180 degrees per second is 3.14159 radians per second, and over 30 frames that is 0.10472 per
    // frame.
    EXPECT_NEAR(revolute->motor[0].velocity, 0.10472f, 1e-5f) << "radians per frame";
    Call(kMotorType, motor, 2, {W(30.0f)});
    // Rows 1 and 2 write the same velocity field, so the linear value replaces the angular one: 30
    // units per second / 30 = 1.
    EXPECT_NEAR(revolute->motor[0].velocity, 1.0f, 1e-5f) << "units per frame";
    Call(kMotorType, motor, 3, {W(55.0f)});
    EXPECT_EQ(revolute->motor[0].maxForce, 55.0f);

    MotorRef* unbound = New(MotorRef{0, 0, 0});
    const struct {
        uint32_t row;
        const char* text;
    } cases[] = {{0, "Can't Enable uninitialized Motor."},
                 {1, "Can't SetAngularVelocity for uninitialized Motor."},
                 {2, "Can't SetLinearVelocity for uninitialized Motor."},
                 {3, "Can't SetMaxForce for uninitialized Motor."}};
    for (const auto& c : cases) {
        // The same float word serves every row, because an unbound motor reports before its
        // argument matters.
        Call(kMotorType, unbound, c.row, {W(1.0f)});
        EXPECT_TRUE(Logged(c.text)) << c.row;
    }
    EXPECT_EQ(revolute->motor[0].maxForce, 55.0f);
}

TEST_F(MultibodyValues, AtomValuesPostAndPushOnlyForAtomsTheObjectHas) {
    AtomRef* atom = New(AtomRef{id, 1});
    Call(kAtomType, atom, 0, {W(7)});
    Call(kAtomType, atom, 1);
    // Row 0 sends the atom index with its value, row 1 the index alone.
    EXPECT_EQ(g_messages, (std::vector<std::string>{"14 1 7", "15 1"}));

    const uint32_t anchor = Anchor(Vector3(0.0f, 0.0f, 0.0f));
    // With two atoms, 2 is the first index past the end and -1 the first below the start, so both
    // bounds are tried.
    for (int32_t past : {2, -1}) {
        AtomRef* outside = New(AtomRef{id, past});
        g_messages.clear();
        Call(kAtomType, outside, 0, {W(7)});
        Call(kAtomType, outside, 1);
        Call(kAtomType, outside, 2, {W(5.0f), anchor, Vec(1.0f, 0.0f, 0.0f)});
        Call(kAtomType, outside, 4, {W(5.0f), anchor, Vec(1.0f, 0.0f, 0.0f)});
        EXPECT_TRUE(g_messages.empty()) << past;
        for (Body* b : bodies) EXPECT_EQ(b->GetLinearVelocity().x, 0.0f) << past;
    }
    ReleaseAnchors();
}

TEST_F(MultibodyValues, ABreakableParentTakesForcesWithTheAtomButImpulsesAlone) {
    // The attachment makes `parent` the atom's parent, and ParentQuery decides whether it counts
    // as breakable.
    atoms[0].attachment.parentInstance = &parent;
    AtomRef* atom = New(AtomRef{id, 0});
    // Anchored at the body's own position, so the push goes through that point.
    const uint32_t anchor = Anchor(bodies[0]->GetPosition());
    // All bodies start asleep, so finding one awake afterwards shows that the force woke it.
    for (Body* b : bodies) b->Sleep();
    // The direction has length 2 but the force comes out as 4, because only the magnitude argument
    // sets the size.
    Call(kAtomType, atom, 2, {W(4.0f), anchor, Vec(0.0f, 2.0f, 0.0f)});
    EXPECT_EQ(bodies[2]->userForce.y, 4.0f) << "the parent's body";
    EXPECT_EQ(bodies[0]->userForce.y, 4.0f) << "and the atom's";
    EXPECT_FALSE(bodies[0]->IsAsleep());
    EXPECT_FALSE(bodies[2]->IsAsleep());

    // Unlike the force, the impulse goes to the parent only; the atom's body keeps zero velocity.
    Call(kAtomType, atom, 4, {W(2.0f), anchor, Vec(0.0f, 0.0f, 3.0f)});
    EXPECT_GT(bodies[2]->GetLinearVelocity().z, 0.0f) << "the parent alone";
    EXPECT_EQ(bodies[0]->GetLinearVelocity().z, 0.0f);

    // A parent that is not breakable leaves the impulse to the atom.
    g_parentBreakable = 0;
    Call(kAtomType, atom, 4, {W(2.0f), anchor, Vec(0.0f, 0.0f, 3.0f)});
    EXPECT_GT(bodies[0]->GetLinearVelocity().z, 0.0f);
    ReleaseAnchors();
}

TEST_F(MultibodyValues, AMultibodyWithoutItsAtomArrayReportsAndAnswersNothing) {
    BindMultibody();
    // The object still claims two atoms here, so the natives must check the array as well as the
    // count.
    g_object.hasAtomArray = false;
    EXPECT_EQ(F(Mb(8)), 0.0f);
    EXPECT_TRUE(Logged("Multibody has no atoms"));
    CapturedLog().clear();
    Mb(10, {0});
    EXPECT_FALSE(Logged("Multibody has no atoms")) << "the enable loop treats it as no atoms";
    EXPECT_EQ(bodies[0]->IsDisabled(), 0);

    g_object.hasAtomArray = true;
    // Both bodies weigh 2, so the total is 4.
    EXPECT_EQ(F(Mb(8)), 4.0f) << "two atoms of mass 2";
    EXPECT_EQ(static_cast<int32_t>(Mb(7)), 2);
    EXPECT_EQ(static_cast<int32_t>(Mb(6)), 2);
    // Row 10 switches the atoms off and on, and row 11 reads the state back.
    Mb(10, {0});
    EXPECT_EQ(Mb(11) & 0xFF, 0u);
    Mb(10, {1});
    EXPECT_EQ(Mb(11) & 0xFF, 1u);
}

TEST_F(MultibodyValues, IndicesOutsideTheObjectAreReportedAndChangeNothing) {
    BindMultibody();
    // Atom and joint indices count from 0, so with two of each both -1 and 2 are outside. Limit
    // and motor axes count from 1, so 4 is the first one past the three.
    struct Case {
        uint32_t row;
        std::vector<uint32_t> args;
        const char* text;
    } cases[] = {{14, {W(-1)}, "Atom index out of range"},
                 {29, {W(2)}, "Atom index out of range"},
                 {40, {W(-3), W(9.0f)}, "Atom index out of range"},
                 {17, {W(-1), W(4)}, "Atom index out of range"},
                 {59, {W(-1)}, "Joint index out of range"},
                 {66, {W(2), W(9)}, "Joint index out of range"},
                 {77, {W(0), W(4), W(-45.0f), W(45.0f)}, "Limit index out of range"},
                 {79, {W(0), W(0), W(1.0f), W(2.0f), W(3)}, "Limit index out of range"},
                 {84, {W(0), W(4), W(1)}, "Motor index out of range"}};
    for (const Case& c : cases) {
        CapturedLog().clear();
        Mb(c.row, c.args);
        EXPECT_TRUE(Logged(c.text)) << c.row;
    }
    // Nothing may be left behind by the refused calls: no message, no queued request, and damping
    // and iterations still at their starting zero.
    EXPECT_TRUE(g_messages.empty());
    EXPECT_TRUE(multibody.Requests().empty());
    EXPECT_EQ(bodies[0]->GetLinearDamping(), 0.0f);
    EXPECT_EQ(revolute->iterations, 0);

    // An unbound value does nothing and says nothing.
    CapturedLog().clear();
    // With no instance there is nothing to check an index against, so even the bad index of row 14
    // goes unreported.
    mbValue->instance = 0;
    EXPECT_EQ(static_cast<int32_t>(Mb(7)), 0);
    Mb(14, {W(-1)});
    Mb(92, {W(3)});
    EXPECT_TRUE(CapturedLog().empty());
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(MultibodyValues, AxisNativesCountFromOneAndLimitsTakeDegreesOnAngularAxes) {
    BindMultibody();
    // Axis 1 is stored at index 0, and 45 degrees becomes 0.7854 radians.
    Mb(77, {W(0), W(1), W(-45.0f), W(45.0f)});
    EXPECT_NEAR(revolute->limit[0].low, -0.7854f, 1e-4f);
    EXPECT_NEAR(revolute->limit[0].high, 0.7854f, 1e-4f);
    Mb(75, {W(0), W(1), W(1)});
    EXPECT_EQ(Mb(76, {W(0), W(1)}) & 0xFF, 1u);
    Mb(87, {W(0), W(1), W(5.0f)});
    // Stored as given, unlike the motor value's velocity rows, which divide by the frame rate.
    Mb(89, {W(0), W(1), W(0.5f)});
    EXPECT_EQ(revolute->motor[0].maxForce, 5.0f);
    EXPECT_EQ(F(Mb(86, {W(0), W(1)})), 5.0f);
    EXPECT_EQ(F(Mb(88, {W(0), W(1)})), 0.5f) << "joint units, no conversion";
}

TEST_F(MultibodyValues, LinkNativesRefuseOtherJointTypes) {
    BindMultibody();
    Joint* ball = world->CreateJoint();
    ball->InitBall(nullptr, bodies[0], Vector3());
    // The ball takes the slider's place in the object's answers, so joint index 1 now has a type
    // that carries no link ratio.
    g_object.joints[1] = ball;
    // Kept to show that the refused write leaves the ball's own parameter alone.
    const float before = ball->param[2];
    Mb(71, {W(1), W(3.0f)});
    EXPECT_TRUE(Logged("Multibody: Trying to set link ratio on a non-link joint"));
    EXPECT_EQ(ball->param[2], before);
    EXPECT_EQ(F(Mb(72, {W(1)})), 0.0f);
    EXPECT_TRUE(Logged("Multibody: Trying to get link ratio on a non-link joint"));

    Joint* link = world->CreateJoint();
    // The link couples the fixture's hinge and slider with a starting ratio of 1.
    link->InitLink(revolute, prismatic, 1.0f);
    g_object.joints[1] = link;
    Mb(71, {W(1), W(2.5f)});
    EXPECT_EQ(F(Mb(72, {W(1)})), 2.5f);
    // Row 74 disengages the link by clearing the flag, and row 73 engages it again.
    Mb(74, {W(1)});
    EXPECT_EQ(link->flags & kJointLinkEngaged, 0u);
    Mb(73, {W(1)});
    EXPECT_NE(link->flags & kJointLinkEngaged, 0u);
}

TEST_F(MultibodyValues, RequestRemovalMatchesTheTagOrAnyTagAndKeepsTheOrder) {
    BindMultibody();
    const struct {
        int32_t axis;
        int32_t tag;
    } pushes[] = {{1, 3}, {1, 4}, {2, 3}, {1, 3}, {1, 5}};
    for (const auto& p : pushes) Mb(79, {W(0), W(p.axis), W(0.5f), W(1.5f), W(p.tag)});
    // Row 82 queues a request of kind 1 on the same axis and tag, to show that removal through row
    // 80 touches kind 0 only.
    Mb(82, {W(0), W(1), W(0.0f), W(1.0f), W(3)});
    ASSERT_EQ(multibody.Requests().size(), 6u);
    // A reference into the request list, so it must not be used after the removals below.
    const MultibodyRequest& first = multibody.Requests()[0];
    EXPECT_EQ(first.axis, 0) << "axis - 1";
    EXPECT_EQ(first.x, 0.5f);
    EXPECT_EQ(first.y, 1.5f);
    EXPECT_EQ(first.inRange, 0);
    EXPECT_EQ(first.active, 1);

    Mb(80, {W(0), W(1), W(3)});
    std::vector<int32_t> tags;
    // Packs kind, axis and tag into one number: kind 1, axis 0, tag 3 gives 103, and kind 0, axis
    // 1, tag 3 gives 13.
    for (const MultibodyRequest& r : multibody.Requests()) tags.push_back(r.kind * 100 + r.axis * 10 + r.tag);
    EXPECT_EQ(tags, (std::vector<int32_t>{4, 13, 5, 103})) << "kind 0, axis 0, tag 3 gone";
    // Tag -1 matches any tag, so 4 and 5 go as well. Axis 1 and kind 1 stay, still in the order
    // they were queued.
    Mb(80, {W(0), W(1), W(-1)});
    tags.clear();
    for (const MultibodyRequest& r : multibody.Requests()) tags.push_back(r.kind * 100 + r.axis * 10 + r.tag);
    EXPECT_EQ(tags, (std::vector<int32_t>{13, 103})) << "every kind-0 request of the axis";
}

TEST_F(MultibodyValues, PushesNormaliseTheirDirectionAndAZeroDirectionDoesNothing) {
    BindMultibody();
    bodies[0]->Sleep();
    Mb(21, {W(0), W(3.0f), Vec(0.0f, 0.0f, 0.0f)});
    EXPECT_TRUE(bodies[0]->IsAsleep()) << "not woken";
    EXPECT_EQ(bodies[0]->userForce.x, 0.0f);
    // 2^-14 is about 0.000061, so a length of 0.00001 counts as zero.
    Mb(21, {W(0), W(3.0f), Vec(0.0f, 0.0f, 1e-5f)});
    EXPECT_TRUE(bodies[0]->IsAsleep()) << "within 2^-14 of zero";
    Mb(21, {W(0), W(3.0f), Vec(0.0f, 5.0f, 0.0f)});
    EXPECT_FALSE(bodies[0]->IsAsleep());
    // The direction (0, 5, 0) is scaled to length 1, so the force is 3 and not 15.
    EXPECT_EQ(bodies[0]->userForce.y, 3.0f);
    Mb(24, {W(1), W(4.0f), Vec(2.0f, 0.0f, 0.0f)});
    EXPECT_FLOAT_EQ(bodies[1]->GetLinearVelocity().x, 2.0f) << "impulse 4 on mass 2";
    // Argument word 0 is a null reference and acts like a zero direction.
    Mb(21, {W(0), W(3.0f), 0});
    EXPECT_EQ(bodies[0]->userForce.y, 3.0f) << "a null direction";
}

TEST_F(MultibodyValues, BodyPropertiesAndFramesReadAndWriteTheAtomsBody) {
    BindMultibody();
    Mb(30, {W(1), W(6.0f)});
    EXPECT_EQ(F(Mb(29, {W(1)})), 6.0f);
    // A solid sphere has inertia 0.4 * mass * radius squared; with radius 1 and the new mass 6
    // that is 2.4.
    EXPECT_NEAR(bodies[1]->inertia.m[0][0], 0.4f * 6.0f, 1e-5f) << "inertia scaled with the mass";
    Mb(36, {W(1), W(0.25f)});
    EXPECT_EQ(F(Mb(35, {W(1)})), 0.25f);
    EXPECT_EQ(bodies[1]->sleepReload, 30.0f) << "the rest of the sleep block kept";
    Mb(42, {W(1), W(0.5f)});
    EXPECT_EQ(F(Mb(41, {W(1)})), 0.5f);
    Mb(28, {W(1), W(9)});
    EXPECT_EQ(static_cast<int32_t>(Mb(27, {W(1)})), 9);

    bodies[1]->SetPosition(Vector3(10.0f, 0.0f, 0.0f));
    bodies[1]->SetAngularVelocity(Vector3(0.0f, 0.0f, 1.0f));
    // World x 11 less the body's x 10 is 1; the body is not turned, so the axes agree.
    Mb(53, {W(1), Vec(11.0f, 0.0f, 0.0f)});
    EXPECT_EQ(ResultVec().x, 1.0f) << "world point to the body's frame";
    // Row 58 takes a point in the body's frame and row 57 a world point. Both name the spot one
    // unit along x from the body, so a spin of 1 gives the same velocity of 1 along y.
    Mb(58, {W(1), Vec(1.0f, 0.0f, 0.0f)});
    EXPECT_FLOAT_EQ(ResultVec().y, 1.0f) << "spin about z moves +x towards +y";
    Mb(57, {W(1), Vec(11.0f, 0.0f, 0.0f)});
    EXPECT_FLOAT_EQ(ResultVec().y, 1.0f);

    // Row 43 reads the atom instance's position: z is 3 here, while the body was placed at z 0.
    atoms[1].position = Vector3(1.0f, 2.0f, 3.0f);
    Mb(43, {W(1)});
    EXPECT_EQ(ResultVec().z, 3.0f);
    Mb(45, {W(5)});
    EXPECT_EQ(ResultVec().x, 0.0f) << "out of range: a zero vector";
}

TEST_F(MultibodyValues, MessagesAndAnchorsOfTheObject) {
    BindMultibody();
    // The object is not breakable yet, so this call only reports. The recorded list below
    // therefore holds a single "45 1".
    Mb(5, {1});
    EXPECT_TRUE(Logged("Object must be Breakable to set Invincibiliy."));
    g_object.breakable = 1;
    Mb(5, {1});
    Mb(17, {W(1), W(6)});
    Mb(18, {W(0)});
    Mb(59, {W(1)});
    Mb(92, {W(-2)});
    EXPECT_EQ(g_messages, (std::vector<std::string>{"45 1", "14 1 6", "15 0", "53 1", "44 -2"}));
    EXPECT_EQ(Mb(93) & 0xFF, 0u);
    g_object.state204 = 1;
    EXPECT_EQ(Mb(93) & 0xFF, 1u);

    // Atom 5 does not exist on this object; the value is built anyway, and the index is left for
    // the natives that use it.
    Mb(0, {W(5)});
    EXPECT_EQ(result[0], id);
    EXPECT_EQ(result[1], 5u) << "made without a check";

    NtAnchor* slot = New(NtAnchor{});
    anchors.push_back(slot);
    // Works as Call does but returns into an anchor value. The slot must already be a valid
    // anchor, since each result replaces what the previous call left, so it is not filled with
    // 0xAA.
    const auto call = [&](uint32_t row, std::vector<uint32_t> args) {
        const qel::NativeFunction f =
            qel::GetNativeFunction(Type(kMultibodyType)->GetImage()->functions.Get()[row].nativeFunction);
        f.immediate(reinterpret_cast<qel::ScriptObject*>(mbValue), static_cast<int32_t>(args.size()), args.data(),
                    qel::Ref32<void>(slot));
    };
    call(19, {W(1)});
    ASSERT_NE(slot->Get(), nullptr);
    EXPECT_NE(dynamic_cast<qel::CenterOfMassAnchor*>(slot->Get()->m_anchor), nullptr);
    call(19, {W(2)});
    EXPECT_TRUE(slot->Get() == nullptr || slot->Get()->m_anchor == nullptr) << "null when out of range";
    // Row 52 makes an anchor for atom 4 although the object has two atoms, whereas row 19 checks
    // its index.
    call(52, {W(4), W(7)});
    const auto* atom = dynamic_cast<qel::AtomAnchor*>(slot->Get()->m_anchor);
    ASSERT_NE(atom, nullptr);
    EXPECT_EQ(atom->m_atomIndex, 4);
    EXPECT_EQ(atom->m_markerKey, 7);
    ReleaseAnchors();
}

TEST_F(MultibodyValues, AMultibodyMemberTakesItsOwnersInstanceOrReportsTheOwnerType) {
    qel::ScriptType* plainType = Type(kPlainType);
    qel::ScriptObject* plain = plainType->GetNativeType()->CreateObject(plainType);
    // Roots the object so that a collection during the test cannot take it.
    qel::GCRoot hold(plain);
    // A non-zero start shows that ConstructValue really clears the field.
    MultibodyRef* value = New(MultibodyRef{0xDEADBEEF});
    qel::NativeScriptType* type = GetScriptManager()->FindNativeType("multibody", kGame);
    ASSERT_NE(type, nullptr);
    type->ConstructValue(value, nullptr);
    EXPECT_EQ(value->instance, 0u);
    // The owner is not an instance, so the value stays unbound and the message names the owner's
    // script type, the 95 given in SetUp.
    type->StartMember(value, plain, nullptr);
    EXPECT_EQ(value->instance, 0u);
    EXPECT_TRUE(Logged("This Multibody data was defined in a script of type 95, which does not derive from script "
                       "type Instance, and so will not work (try defining this data in a script of type Instance "
                       "instead)"));
    hold.Release();
}

TEST(ScriptPositionList, ADestroyedPositionNoLongerTakesTheOriginShift) {
    // No fixture runs for this test, so it empties the list itself.
    PositionList::Head() = nullptr;
    // Links are arena offsets: the values live in the arena.
    auto* block = static_cast<qel::ScriptPosition*>(ArenaZeroed(2 * sizeof(qel::ScriptPosition)));
    qel::ScriptPosition& kept = block[0];
    qel::ScriptPosition& gone = block[1];
    kept.Init(1.0f, 2.0f, 3.0f);
    // The copy joins the list as an entry of its own, which is why the count becomes 2.
    gone.CopyConstruct(kept);
    EXPECT_EQ(PositionList::Count(), 2u);
    gone.Destruct();
    gone.Destruct();   // not in the list any more: left alone
    PHYSICS_ShiftWorldOrigin(Vector3(10.0f, 0.0f, -1.0f));
    // The shift is added to each listed position: 1 + 10 = 11 and 3 - 1 = 2. The removed one keeps
    // its 1.
    EXPECT_EQ(kept.entry.x, 11.0f);
    EXPECT_EQ(kept.entry.z, 2.0f);
    EXPECT_EQ(gone.entry.x, 1.0f);
    EXPECT_EQ(PositionList::Count(), 1u);
    // Taken out of the list before the block is freed, or the list would point into freed memory.
    kept.Destruct();
    qel::GetDefaultAllocator()->Free(block);
}

TEST_F(MultibodyValues, PrimitiveByteNativesWriteOnlyInsideTheRecordsOfTheBodysOwnPrimitives) {
    // A sphere (36-byte record) and a capsule (64) on the object's body, and
    // a geometry whose owner data is no primitive of the object's.
    std::vector<uint8_t> sphere(80, 0), capsule(80, 0);   // room past both records
    InstancePrimitive entries[2] = {{0, 0, kPrimitiveSphere, 0, sphere.data()}, {0, 0, kPrimitiveCapsule, 0, capsule.data()}};
    InstanceModelState state;
    state.primitives = entries;
    state.primitiveCount = 2;
    // The instance needs a definition, a model state and a body before its primitives can be
    // found, so the smallest set of these is built on the stack.
    ObjectDefinition def{};
    def.modelCount = 1;
    ObjectTrackerEntry tracked;
    tracked.objectData = &def;
    object->object = &tracked;
    object->modelState = &state;
    object->rigidBody = bodies[2];
    uint8_t stranger[64] = {};
    // Each geometry points at its owner data. The first two point at entries of the object's
    // primitive array, and the third names the same object but points at unrelated bytes.
    GeometryOwner owners[3] = {{object, &entries[0], 0, nullptr}, {object, &entries[1], 0, nullptr},
                               {object, stranger, 0, nullptr}};
    for (GeometryOwner& o : owners) {
        Geometry* g = world->CreateGeometry();
        g->InitSphere(1.0f, Vector3());
        g->SetUserData(&o);
        bodies[2]->AddGeometry(g);
    }
    BindMultibody();
    Mb(12, {W(7)});
    Mb(13, {W(9)});
    // Offsets 22 and 23 lie inside both records. 44, 45, 56 and 57 fit in the 64-byte capsule but
    // are past the 36-byte sphere, so they are written for the capsule alone.
    EXPECT_EQ(sphere[22], 7);
    EXPECT_EQ(sphere[23], 9);
    for (size_t past : {44, 45, 56, 57}) EXPECT_EQ(sphere[past], 0) << "past the sphere record: " << past;
    for (size_t at : {22, 44, 56}) EXPECT_EQ(capsule[at], 7) << at;
    for (size_t at : {23, 45, 57}) EXPECT_EQ(capsule[at], 9) << at;
    for (uint8_t b : stranger) EXPECT_EQ(b, 0) << "not a primitive of the object";
    // These point at locals that are gone when TearDown runs, so the object is detached from them
    // first.
    object->object = nullptr;
    object->modelState = nullptr;
    object->rigidBody = nullptr;
    for (GeometryOwner& o : owners) o.owner = nullptr;
}
