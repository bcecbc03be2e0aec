// A small dense matrix of floats for least-squares fits: rows of floats reached
// through row pointers. Sizes past 2^30 elements are refused (the matrix stays
// empty, 0 x 0). Memory only.
#pragma once
#include <cstdint>
#include <vector>

class Matrix {
public:
    static constexpr uint64_t kMaxElements = uint64_t{1} << 30;

    Matrix() = default;
    // rows x columns with 1 on the diagonal.
    static Matrix Identity(uint32_t rows, uint32_t columns);
    Matrix(const Matrix& other);
    Matrix& operator=(const Matrix& other);
    Matrix(Matrix&&) = default;
    Matrix& operator=(Matrix&&) = default;

    // New size, identity content; false (and 0 x 0) past the element limit.
    bool Resize(uint32_t rows, uint32_t columns);
    float& At(uint32_t row, uint32_t column) { return m_rowPointers[row][column]; }
    float At(uint32_t row, uint32_t column) const { return m_rowPointers[row][column]; }
    uint32_t Rows() const { return m_rows; }
    uint32_t Columns() const { return m_columns; }

    void Transpose();
    // In place: L below the diagonal (unit diagonal implied), U on and above it,
    // rows swapped by the largest absolute pivot of each column. `permutation`
    // gets the original row of each row. Square matrices only; false otherwise.
    // A pivot whose magnitude is not above `zeroTolerance` is left as found.
    bool LUDecompose(std::vector<uint32_t>& permutation, float zeroTolerance = 0.0f);
    // In place; an unknown whose pivot is zero (not above `zeroTolerance`)
    // comes out as 0 instead of dividing by it. False for a non-square matrix.
    bool Invert(float zeroTolerance = 0.0f);
    // M := (M^T M + d^2 I)^-1 M^T. Pivots below 1e-6 of the largest diagonal
    // entry of M^T M + d^2 I count as zero, so a rank-deficient M gives finite
    // results instead of the inverse of rounding noise.
    void DampedPseudoInverse(float damping);
    // One line per row, "%.6f " per value, on the Instance channel.
    void Print() const;

private:
    void Bind();

    uint32_t m_rows = 0;
    uint32_t m_columns = 0;
    std::vector<float> m_data;
    std::vector<float*> m_rowPointers;
};

// Empty (0 x 0) when the sizes do not fit together.
Matrix MatrixAdd(const Matrix& a, const Matrix& b);
Matrix MatrixMultiply(const Matrix& a, const Matrix& b);
Matrix MatrixScale(const Matrix& a, float s);
