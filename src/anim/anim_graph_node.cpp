/*
 * Moves requests and values through a network of nodes joined by sockets. A request travels
 * upstream: a node hands it to its inputs, an input forwards it to its connected output, and the
 * output calls its owner node with its own index stamped in. Values travel the other way, when an
 * output's SetValue copies them into the connected inputs. A link is stored on both sides, as the
 * input's connection pointer and as an entry in the output's list, so Connect, Disconnect and the
 * socket destructors have to keep the two in step.
 */
#include "anim/anim_graph_node.h"

#include <algorithm>
#include <cstring>

#include "anim/anim_graph_data.h"
#include "anim/anim_graph_player.h"

// The words hold raw bits, so memcpy reinterprets them without breaking aliasing rules. The index
// is not checked and must be 0 to 3.
float AnimSocketValue::Float(int32_t i) const {
    float f;
    std::memcpy(&f, &words[i], sizeof(f));
    return f;
}

void AnimSocketValue::SetFloat(int32_t i, float f) { std::memcpy(&words[i], &f, sizeof(f)); }

const void* AnimSocketValue::Pointer() const {
    const void* p;
    static_assert(sizeof(p) <= 2 * sizeof(words[0]));
    std::memcpy(&p, words, sizeof(p));
    return p;
}

void AnimSocketValue::SetPointer(const void* p) { std::memcpy(words, &p, sizeof(p)); }

namespace qel {

namespace {

// Appends with the growth rule of the socket lists: twice the capacity, 1 when empty.
template <class T>
void AppendDoubling(DynArray<T*>& list, T* item) {
    // Capacity runs 0, 1, 2, 4, 8, growing only when the list is full.
    if (list.Count() == list.Capacity()) list.Reserve(list.Capacity() == 0 ? 1 : list.Capacity() * 2);
    list.Append(item);
}

}  // namespace

AnimPipelineNode::~AnimPipelineNode() {
    // Deleting an input unhooks it from its output's list, so that output must still be alive or
    // have cleared the link already.
    for (AnimInputSocket* s : inputs) delete s;
    for (AnimOutputSocket* s : outputs) delete s;
}

float AnimPipelineNode::GetRemainingTime(const AnimTimeQuery& query) {
    // Starting from the largest value means a node without inputs answers kAnimNoTime; inputs at
    // 300 and 120 give 120.
    float least = kAnimNoTime;
    for (AnimInputSocket* s : inputs) least = std::min(least, s->GetRemainingTime(query));
    return least;
}

void AnimPipelineNode::GetPlayTime(const AnimTimeQuery&, float* time, float* duration) {
    *time = 0.0f;
    *duration = 0.0f;
}

void AnimPipelineNode::Update(const AnimUpdateContext& context) {
    for (AnimInputSocket* s : inputs) s->Update(context);
}

void AnimPipelineNode::Evaluate(const AnimEvalContext& context) {
    for (AnimInputSocket* s : inputs) s->Evaluate(context);
}

void AnimPipelineNode::Activate(Instance* owner, float startTime, uint32_t) {
    // This calls the upstream node directly, so the output index is passed by hand instead of
    // being stamped by the socket.
    for (AnimInputSocket* s : inputs)
        if (s->connection != nullptr) s->connection->owner->Activate(owner, startTime, s->connection->index);
}

void AnimPipelineNode::AddInputSocket(AnimInputSocket* socket) {
    // Taken before the append, the count equals the position the socket is about to get.
    socket->index = static_cast<uint8_t>(inputs.Count());
    AppendDoubling(inputs, socket);
}

void AnimPipelineNode::AddOutputSocket(AnimOutputSocket* socket) {
    socket->index = static_cast<uint8_t>(outputs.Count());
    AppendDoubling(outputs, socket);
}

// ---- Inputs ----

AnimInputSocket::AnimInputSocket(IAnimGraphNode* ownerNode, uint32_t type) : AnimSocket(ownerNode, type) {
    value.type = type;
}

float AnimInputSocket::GetRemainingTime(const AnimTimeQuery& query) {
    return connection != nullptr ? connection->GetRemainingTime(query) : kAnimNoTime;
}

void AnimInputSocket::GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) {
    if (connection != nullptr) {
        connection->GetPlayTime(query, time, duration);
        return;
    }
    *time = kAnimNoTime;
    *duration = kAnimNoTime;
}

void AnimInputSocket::Update(const AnimUpdateContext& context) {
    if (connection != nullptr) connection->Update(context);
}

void AnimInputSocket::Evaluate(const AnimEvalContext& context) {
    if (connection != nullptr) connection->Evaluate(context);
}

void AnimInputSocket::Connect(AnimOutputSocket* output) {
    // Reconnecting to the same output would otherwise move this input to the end of the list and
    // change the order in which values are pushed.
    if (connection == output) return;
    // A stale entry in the old output's list would let that output's destructor clear the new
    // connection.
    if (connection != nullptr) AnimSocket_Disconnect(connection, this);
    connection = output;
    if (output != nullptr) AppendDoubling(output->connections, static_cast<AnimInputSocket*>(this));
}

void AnimInputSocket::Disconnect() {
    if (connection != nullptr) AnimSocket_Disconnect(connection, this);
    connection = nullptr;
}

AnimPipelineInputSocket::AnimPipelineInputSocket(AnimPipelineNode* ownerNode, uint32_t type, const AnimPortDesc* portDesc)
    : AnimInputSocket(ownerNode, type), port(portDesc) {}

void AnimPipelineInputSocket::Update(const AnimUpdateContext& context) {
    if (connection != nullptr) {
        connection->Update(context);
        return;
    }
    // Without a port the last value stays in place.
    if (port == nullptr) return;
    if (port->variable == 0) {
        value.type = valueType;
        std::memcpy(value.words, port->constant, sizeof(value.words));
        value.pose = nullptr;
        return;
    }
    AnimGraphPlayer* player = static_cast<AnimPipelineNode*>(owner)->player;
    if (player != nullptr) player->GetVariable(&value, &port->variable);
}

// ---- Outputs ----

AnimOutputSocket::~AnimOutputSocket() {
    // With the pointer cleared, an input destroyed later skips its Disconnect step instead of
    // reaching into a dead output.
    for (AnimInputSocket* s : connections) s->connection = nullptr;
}

float AnimOutputSocket::GetRemainingTime(const AnimTimeQuery& query) {
    // The caller reuses one query for several inputs, so the index goes into a copy.
    AnimTimeQuery q = query;
    q.outputIndex = index;
    return owner->GetRemainingTime(q);
}

void AnimOutputSocket::GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) {
    AnimTimeQuery q = query;
    q.outputIndex = index;
    owner->GetPlayTime(q, time, duration);
}

void AnimOutputSocket::Update(const AnimUpdateContext& context) {
    AnimUpdateContext c = context;
    c.outputIndex = index;
    owner->Update(c);
}

void AnimOutputSocket::Evaluate(const AnimEvalContext& context) {
    AnimEvalContext c = context;
    c.outputIndex = index;
    owner->Evaluate(c);
}

void AnimOutputSocket::SetValue(const AnimSocketValue& value) {
    for (AnimInputSocket* s : connections) s->SetValue(value);
}

void AnimSocket_Disconnect(AnimOutputSocket* output, AnimInputSocket* input) {
    for (int32_t i = 0; i < output->connections.Count(); ++i) {
        if (output->connections[i] == input) {
            output->connections.Erase(output->connections.begin() + i);
            // Connect lists an input once per output, so the first match is enough; an input not
            // found changes nothing.
            return;
        }
    }
}

}  // namespace qel
