/*
 * Stores a matrix as one block of floats, row after row, with a pointer to the start of each row,
 * and solves small linear systems on it. Element access goes through the row pointers, which lets
 * the decomposition swap rows without moving floats. The damped pseudo-inverse chains the rest: it
 * multiplies the transpose by the matrix, inverts that through the LU decomposition and multiplies
 * by the transpose again. Code that replaces the storage must rebind the row pointers before
 * elements are read.
 */
#include "instance/model/dense_matrix.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "core/debug/debug_channels.h"

namespace {

bool Fits(uint32_t rows, uint32_t columns) {
    // Widened to 64 bits first: 65536 x 65536 would wrap to 0 in 32 bits and pass.
    return uint64_t{rows} * columns <= Matrix::kMaxElements;
}

}  // namespace

// The pointers lead into m_data, so a copy needs its own: copied pointers would still lead into
// the other matrix.
void Matrix::Bind() {
    m_rowPointers.resize(m_rows);
    for (uint32_t r = 0; r < m_rows; ++r) m_rowPointers[r] = m_data.data() + static_cast<size_t>(r) * m_columns;
}

bool Matrix::Resize(uint32_t rows, uint32_t columns) {
    if (!Fits(rows, columns)) {
        QEL_DPRINTF(g_dcInstance, "Matrix of %u x %u elements refused: too large\n", rows, columns);
        m_rows = m_columns = 0;
        m_data.clear();
        m_rowPointers.clear();
        return false;
    }
    m_rows = rows;
    m_columns = columns;
    m_data.assign(static_cast<size_t>(rows) * columns, 0.0f);
    // Stops at the shorter side: a 2 x 3 matrix gets its ones at offsets 0 and 4.
    for (uint32_t i = 0; i < rows && i < columns; ++i) m_data[static_cast<size_t>(i) * columns + i] = 1.0f;
    Bind();
    return true;
}

Matrix Matrix::Identity(uint32_t rows, uint32_t columns) {
    Matrix m;
    m.Resize(rows, columns);
    return m;
}

Matrix::Matrix(const Matrix& other) : m_rows(other.m_rows), m_columns(other.m_columns), m_data(other.m_data) {
    Bind();
}

Matrix& Matrix::operator=(const Matrix& other) {
    if (this == &other) return *this;
    m_rows = other.m_rows;
    m_columns = other.m_columns;
    m_data = other.m_data;
    Bind();
    return *this;
}

void Matrix::Transpose() {
    std::vector<float> t(m_data.size());
    for (uint32_t r = 0; r < m_rows; ++r)
        for (uint32_t c = 0; c < m_columns; ++c) t[static_cast<size_t>(c) * m_rows + r] = At(r, c);
    // Swapped only after the loop, which still reads by the old shape. In a 2 x 3 matrix, element
    // (1, 2) goes to offset 2 * 2 + 1 = 5.
    std::swap(m_rows, m_columns);
    m_data = std::move(t);
    Bind();
}

// Rows {1, 2} and {4, 5} are swapped, the multiplier is 1 / 4 = 0.25 and the last element becomes
// 2 - 0.25 * 5 = 0.75; permutation ends as 1, 0.
bool Matrix::LUDecompose(std::vector<uint32_t>& permutation, float zeroTolerance) {
    if (m_rows != m_columns) return false;
    const uint32_t n = m_rows;
    permutation.resize(n);
    for (uint32_t i = 0; i < n; ++i) permutation[i] = i;
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t best = k;
        float bestAbs = std::fabs(At(k, k));
        for (uint32_t r = k + 1; r < n; ++r) {
            if (std::fabs(At(r, k)) > bestAbs) {
                bestAbs = std::fabs(At(r, k));
                best = r;
            }
        }
        if (best != k) {
            // Swapping pointers takes the multipliers already stored in the row along, as L needs.
            std::swap(m_rowPointers[k], m_rowPointers[best]);
            std::swap(permutation[k], permutation[best]);
        }
        const float pivot = At(k, k);
        // Written as a negated test so that a NaN pivot is skipped too.
        if (!(std::fabs(pivot) > zeroTolerance)) {
            // A zero column: what is left under the pivot is no larger than it,
            // rounding noise, and must not act as a multiplier later.
            for (uint32_t r = k + 1; r < n; ++r) At(r, k) = 0.0f;
            continue;
        }
        for (uint32_t r = k + 1; r < n; ++r) {
            const float f = At(r, k) / pivot;
            At(r, k) = f;
            for (uint32_t c = k + 1; c < n; ++c) At(r, c) -= f * At(k, c);
        }
    }
    // Store the rows in their swapped order, so the storage is the LU matrix.
    std::vector<float> ordered(m_data.size());
    // Reads through the swapped pointers; Bind then puts them back in storage order.
    for (uint32_t r = 0; r < n; ++r)
        for (uint32_t c = 0; c < n; ++c) ordered[static_cast<size_t>(r) * n + c] = At(r, c);
    m_data = std::move(ordered);
    Bind();
    return true;
}

// Solves for one column of the inverse at a time. A singular square matrix also returns true, with
// zeros for the unknowns that have no usable pivot.
bool Matrix::Invert(float zeroTolerance) {
    if (m_rows != m_columns) return false;
    const uint32_t n = m_rows;
    std::vector<uint32_t> permutation;
    LUDecompose(permutation, zeroTolerance);
    Matrix inverse;
    inverse.Resize(n, n);
    std::vector<float> y(n), x(n);
    for (uint32_t col = 0; col < n; ++col) {
        // Solve L y = P e_col, then U x = y.
        for (uint32_t i = 0; i < n; ++i) {
            // Row i now holds original row permutation[i], so the 1 of the unit column moves with
            // it.
            float sum = permutation[i] == col ? 1.0f : 0.0f;
            for (uint32_t j = 0; j < i; ++j) sum -= At(i, j) * y[j];
            y[i] = sum;
        }
        for (uint32_t ii = n; ii-- > 0;) {
            const float pivot = At(ii, ii);
            if (!(std::fabs(pivot) > zeroTolerance)) {
                x[ii] = 0.0f;
                continue;
            }
            float sum = y[ii];
            for (uint32_t j = ii + 1; j < n; ++j) sum -= At(ii, j) * x[j];
            x[ii] = sum / pivot;
        }
        for (uint32_t i = 0; i < n; ++i) inverse.At(i, col) = x[i];
    }
    *this = std::move(inverse);
    return true;
}

// An m x n matrix becomes n x m. For the single element 2, damping 0 gives 2 / 4 = 0.5 and damping
// 1 gives 2 / 5 = 0.4.
void Matrix::DampedPseudoInverse(float damping) {
    Matrix transposed = *this;
    transposed.Transpose();
    Matrix normal = MatrixMultiply(transposed, *this);
    float largest = 0.0f;
    for (uint32_t i = 0; i < normal.Rows(); ++i) {
        normal.At(i, i) += damping * damping;
        largest = std::fmax(largest, std::fabs(normal.At(i, i)));
    }
    normal.Invert(largest * 1e-6f);
    *this = MatrixMultiply(normal, transposed);
}

void Matrix::Print() const {
    for (uint32_t r = 0; r < m_rows; ++r) {
        std::string line;
        char value[64];
        for (uint32_t c = 0; c < m_columns; ++c) {
            std::snprintf(value, sizeof(value), "%.6f ", static_cast<double>(At(r, c)));
            line += value;
        }
        QEL_DPRINTF(g_dcInstance, "%s\n", line.c_str());
    }
}

Matrix MatrixAdd(const Matrix& a, const Matrix& b) {
    Matrix out;
    if (a.Rows() != b.Rows() || a.Columns() != b.Columns()) return out;
    out = a;
    for (uint32_t r = 0; r < a.Rows(); ++r)
        for (uint32_t c = 0; c < a.Columns(); ++c) out.At(r, c) += b.At(r, c);
    return out;
}

Matrix MatrixMultiply(const Matrix& a, const Matrix& b) {
    Matrix out;
    // Resize leaves ones on the diagonal, but each element is overwritten below.
    if (a.Columns() != b.Rows() || !out.Resize(a.Rows(), b.Columns())) return Matrix();
    for (uint32_t r = 0; r < a.Rows(); ++r) {
        for (uint32_t c = 0; c < b.Columns(); ++c) {
            float sum = 0.0f;
            for (uint32_t k = 0; k < a.Columns(); ++k) sum += a.At(r, k) * b.At(k, c);
            out.At(r, c) = sum;
        }
    }
    return out;
}

Matrix MatrixScale(const Matrix& a, float s) {
    Matrix out = a;
    for (uint32_t r = 0; r < a.Rows(); ++r)
        for (uint32_t c = 0; c < a.Columns(); ++c) out.At(r, c) *= s;
    return out;
}
