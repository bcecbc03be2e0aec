// The checkpoint debug-draw object: a debug-draw base (DP_Obj) with a circular
// node list and its colours, kept by one holder for the run. The gameplay
// shutdown destroys the holder's object. Main thread only.
#pragma once
#include <cstdint>

namespace qel {

class DP_Obj {
public:
    virtual int32_t Query() = 0;
    virtual void Draw() = 0;
    virtual ~DP_Obj() = default;

    float m_vector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_value[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    float m_scalar = 0.0f;
    uint32_t m_words[4] = {};
};

class DP_Checkpts : public DP_Obj {
public:
    struct Node {
        Node* next = nullptr;
        Node* prev = nullptr;
    };

    // Constructs empty: the node list is released and its head cleared, as is
    // the third trailing word of the base.
    DP_Checkpts();
    ~DP_Checkpts() override;
    int32_t Query() override { return 0; }
    void Draw() override {}
    // Releases the node list, destroys and frees the holder's object and clears it.
    static void DestroyGlobal();

    Node* m_nodes = nullptr;   // circular list
    uint8_t m_flagA = 1;
    uint8_t m_flagB = 1;
    float m_colourA[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    float m_colourB[4] = {1.0f, 0.0f, 0.0f, 1.0f};

private:
    void ReleaseNodes();
};

// The instance model's debug-draw holder, kept for the run. Release builds
// draw nothing: the shape calls take the debug colour and draw no geometry.
struct DPCheckptsHolder {
    DP_Checkpts* object = nullptr;
    // The holder, made (with its object) when missing.
    static DPCheckptsHolder* Get();
    static bool Exists();

    void DrawSphere(const float* /*colour*/, float /*size*/) {}
    void DrawBox(const float* /*colour*/, float /*size*/, float /*height*/) {}
    void DrawAxes(const float* /*colour*/, bool /*flag*/) {}
};

}  // namespace qel
