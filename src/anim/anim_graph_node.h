// The animation graph's node interface: every node answers time queries, takes
// the time update and the pose evaluation, and exchanges values through
// sockets. Pipeline nodes own input and output sockets; the graph is the
// network formed by connecting outputs to inputs. A request that reaches a node
// through an output socket carries that socket's index.
//
// Graph time is in hundredths of a frame.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"

struct AnimBoneRange;
struct AnimGraphPlayer;
struct AnimPortDesc;
struct AnimPose;
struct AnimTransitionParams;
struct Instance;
struct Model;

// Socket value types.
inline constexpr uint32_t kAnimValuePose = 0;
inline constexpr uint32_t kAnimValueFloat = 1;
inline constexpr uint32_t kAnimValueVector = 2;
inline constexpr uint32_t kAnimValueBoneSet = 4;
inline constexpr uint32_t kAnimValueRagdollData = 5;   // the ragdoll description a ragdoll node builds from
inline constexpr uint32_t kAnimValueSwitch = 7;

// "None" for remaining times and unanswered play times: the largest finite float.
inline constexpr float kAnimNoTime = 3.4028235e38f;

// A value crossing a connection: its type, four value words (float, vector
// x/y/z, bone-set index in the low half of word 0, switch in byte 0 of word 0,
// a ragdoll-data pointer across words 0 and 1 as a 64-bit host needs) and, for
// a pose value, the pose the publisher wrote.
struct AnimSocketValue {
    uint32_t type = kAnimValuePose;
    uint32_t words[4] = {0, 0, 0, 0};
    AnimPose* pose = nullptr;

    float Float(int32_t i = 0) const;
    void SetFloat(int32_t i, float f);
    int16_t BoneSet() const { return static_cast<int16_t>(words[0] & 0xFFFFu); }
    bool Switch() const { return (words[0] & 0xFFu) != 0; }
    const void* Pointer() const;
    void SetPointer(const void* p);
};

struct AnimTimeQuery {
    AnimGraphPlayer* player = nullptr;
    uint32_t outputIndex = 0;
};

inline constexpr uint8_t kAnimUpdateSeek = 0x1;      // place fragments at the seek position
inline constexpr uint8_t kAnimUpdateWrapped = 0x2;   // the seek position passed the end

struct AnimUpdateContext {
    Instance* owner = nullptr;
    float timeStep = 0.0f;
    float* target = nullptr;   // 4 floats: wanted root translation of the fragments below, or null
    float seekPosition = 0.0f;
    float weight = 1.0f;
    uint8_t outputIndex = 0;
    uint8_t flags = 0;
};

inline constexpr uint16_t kAnimEvalMirrored = 0x1;

struct AnimEvalContext {
    Instance* owner = nullptr;
    const Model* model = nullptr;
    const AnimBoneRange* boneRanges = nullptr;   // null: every bone
    float weight = 1.0f;
    AnimPose* pose = nullptr;                    // target pose, may be null
    uint16_t flags = 0;
    uint8_t outputIndex = 0;
};

namespace qel {

class AnimInputSocket;
class AnimOutputSocket;

class IAnimGraphNode {
public:
    virtual ~IAnimGraphNode() = default;
    // Graph time until the subtree's behaviour next changes; kAnimNoTime for none.
    virtual float GetRemainingTime(const AnimTimeQuery& query) = 0;
    virtual void GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) = 0;
    virtual void Update(const AnimUpdateContext& context) = 0;
    virtual void Evaluate(const AnimEvalContext& context) = 0;
    virtual bool IsFinished() = 0;
    virtual AnimOutputSocket* GetOutput() = 0;
    virtual AnimOutputSocket* GetOutputSocket(uint32_t index) = 0;
    virtual AnimInputSocket* GetInputSocket(uint32_t index) = 0;
    virtual bool HandleMessage(Instance* owner, int32_t message, uint32_t argument, AnimTransitionParams* params) = 0;
    virtual void Deactivate(Instance* owner) = 0;
    virtual void Activate(Instance* owner, float startTime, uint32_t outputIndex) = 0;
};

// The base of every node with sockets. It owns its sockets and deletes them
// with itself, inputs first.
class AnimPipelineNode : public IAnimGraphNode {
public:
    explicit AnimPipelineNode(AnimGraphPlayer* graphPlayer) : player(graphPlayer) {}
    ~AnimPipelineNode() override;
    AnimPipelineNode(const AnimPipelineNode&) = delete;
    AnimPipelineNode& operator=(const AnimPipelineNode&) = delete;

    // The least remaining time over the inputs.
    float GetRemainingTime(const AnimTimeQuery& query) override;
    void GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) override;
    void Update(const AnimUpdateContext& context) override;
    void Evaluate(const AnimEvalContext& context) override;
    bool IsFinished() override { return false; }
    AnimOutputSocket* GetOutput() override { return GetOutputSocket(0); }
    // Null for a socket the node does not have (graph data may name one).
    AnimOutputSocket* GetOutputSocket(uint32_t index) override {
        return index < static_cast<uint32_t>(outputs.Count()) ? outputs[static_cast<int32_t>(index)] : nullptr;
    }
    AnimInputSocket* GetInputSocket(uint32_t index) override {
        return index < static_cast<uint32_t>(inputs.Count()) ? inputs[static_cast<int32_t>(index)] : nullptr;
    }
    bool HandleMessage(Instance*, int32_t, uint32_t, AnimTransitionParams*) override { return false; }
    void Deactivate(Instance*) override {}
    // Activates the owner of every connected input's output.
    void Activate(Instance* owner, float startTime, uint32_t outputIndex) override;
    virtual void* Query() { return nullptr; }
    virtual void AddInputSocket(AnimInputSocket* socket);
    virtual void AddOutputSocket(AnimOutputSocket* socket);

    int32_t InputCount() const { return inputs.Count(); }
    int32_t OutputCount() const { return outputs.Count(); }

    AnimGraphPlayer* player = nullptr;
    DynArray<AnimInputSocket*> inputs;
    DynArray<AnimOutputSocket*> outputs;
};

class AnimSocket {
public:
    AnimSocket(IAnimGraphNode* ownerNode, uint32_t type) : owner(ownerNode), valueType(type) {}
    virtual ~AnimSocket() = default;
    AnimSocket(const AnimSocket&) = delete;
    AnimSocket& operator=(const AnimSocket&) = delete;

    virtual float GetRemainingTime(const AnimTimeQuery& query) = 0;
    virtual void GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) = 0;
    virtual void Update(const AnimUpdateContext& context) = 0;
    virtual void Evaluate(const AnimEvalContext& context) = 0;
    virtual void SetValue(const AnimSocketValue& value) = 0;
    virtual bool IsConnected() = 0;

    IAnimGraphNode* owner = nullptr;
    uint32_t valueType = 0;
    uint8_t index = 0;
};

// An input: forwards requests to the output it is connected to and holds the
// last value pushed into it.
class AnimInputSocket : public AnimSocket {
public:
    AnimInputSocket(IAnimGraphNode* ownerNode, uint32_t type);
    // Leaves the output it was connected to, so no list keeps a dead socket.
    ~AnimInputSocket() override { Disconnect(); }

    float GetRemainingTime(const AnimTimeQuery& query) override;
    void GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) override;
    void Update(const AnimUpdateContext& context) override;
    void Evaluate(const AnimEvalContext& context) override;
    void SetValue(const AnimSocketValue& newValue) override { value = newValue; }
    bool IsConnected() override { return connection != nullptr; }

    // Moves the connection to `output`, leaving the old output's list in order.
    void Connect(AnimOutputSocket* output);
    void Disconnect();

    AnimSocketValue value;
    AnimOutputSocket* connection = nullptr;
};

// An input of a pipeline graph: unconnected, it refreshes its value on update
// from its port, a constant or a graph variable.
class AnimPipelineInputSocket : public AnimInputSocket {
public:
    // The owner is a pipeline node: the socket reads its graph player.
    AnimPipelineInputSocket(AnimPipelineNode* ownerNode, uint32_t type, const AnimPortDesc* portDesc);

    void Update(const AnimUpdateContext& context) override;

    const AnimPortDesc* port = nullptr;
};

// An output: the gateway into its owner node, stamping its own index into the
// requests it passes on, and the publisher of the owner's values.
class AnimOutputSocket : public AnimSocket {
public:
    using AnimSocket::AnimSocket;
    // The inputs connected to it are left unconnected.
    ~AnimOutputSocket() override;

    float GetRemainingTime(const AnimTimeQuery& query) override;
    void GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) override;
    void Update(const AnimUpdateContext& context) override;
    void Evaluate(const AnimEvalContext& context) override;
    // Pushes the value into every connected input, in connection order.
    void SetValue(const AnimSocketValue& value) override;
    bool IsConnected() override { return connections.Count() != 0; }

    DynArray<AnimInputSocket*> connections;   // not owned
};

// Removes `input` from `output`'s connection list, keeping the order of the rest.
void AnimSocket_Disconnect(AnimOutputSocket* output, AnimInputSocket* input);

}  // namespace qel
