// Media streams and their consumers: what a playing stream answers (its
// position and length in frames of 1/30 second, whether it carries a
// cinematic, its buffering, playing and stopped states), and the base of
// the handlers a stream hands its audio and cinematic data to.
#pragma once

namespace qel {

class MediaStream {
public:
    virtual float GetPosition() const = 0;
    virtual float GetDuration() const = 0;
    virtual bool HasCinematic() const = 0;
    virtual bool HasEventData() const = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsBuffering() const = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool IsStopped() const = 0;
    virtual ~MediaStream() = default;
};

class MediaStreamHandler {
public:
    virtual ~MediaStreamHandler() = default;
};

}  // namespace qel
