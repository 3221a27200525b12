*** INFORMATION DEL MODELE ***

numero total de resonances 3
model_type MODELE_MERGE
son bell.wav
date Mon Mar 17 14:05:09 2025
sample_rate 48000.000000
niveau_analyse 3

niveau 0
  t1 0.000000 t2 0.200000 wsize 0.100000 fftsize 0.170667
  window type BLACKMAN  left_dB_floor -70.000000 right_dB_floor -90.000000 peak_width 2 peak_height 3.500000 peak_mode 1
  peak_match_type 1 peak_threshold 11.718750
  double_mode 0 max_d_band 0.000000 min_d_reldeltaT 0.000000 check_mode 0 res_match_type 0 res_threshold 0.000000
  psize1 150 psize2 120 ele_model_size 40 model_size 40

niveau 1
  t1 0.010000 t2 0.300000 wsize 0.050000 fftsize 0.085333
  window type EXACT_BLACKMAN  left_dB_floor -80.000000 right_dB_floor -96.000000 peak_width 1 peak_height 2.000000 peak_mode 2
  peak_match_type 0 peak_threshold 23.437500
  double_mode 0 max_d_band 12.000000 min_d_reldeltaT 5.000000 check_mode 0 res_match_type 1 res_threshold 11.718750
  psize1 90 psize2 80 ele_model_size 30 model_size 55

niveau 2
  t1 0.500000 t2 0.750000 wsize 0.200000 fftsize 0.341333
  window type BLACKMAN_HARRIS_3_(-67_dB)  left_dB_floor -60.000000 right_dB_floor -100.000000 peak_width 3 peak_height 2.500000 peak_mode 0
  peak_match_type 1 peak_threshold 5.859375
  double_mode 1 max_d_band 20.000000 min_d_reldeltaT 5.000000 check_mode 1 res_match_type 0 res_threshold 0.500000
  psize1 60 psize2 50 ele_model_size 20 model_size 62

niveau 3
  t1 0.050000 t2 0.100000 wsize 0.042667 fftsize 0.042667
  window type BLACKMAN_HARRIS_3_(-74_dB)  left_dB_floor -75.500000 right_dB_floor -95.250000 peak_width 32 peak_height 0.000000 peak_mode 1
  peak_match_type 1 peak_threshold 46.875000
  double_mode 2 max_d_band 8.500000 min_d_reldeltaT 33.299999 check_mode 1 res_match_type 1 res_threshold 23.437500
  psize1 40 psize2 30 ele_model_size 10 model_size 3

norVax -ibell.wav -R48000.000000 -t0.000000 -T0.200000 -w0.100000 -f0.170667 -P1 -L2 -l3.500000 -a-70.000000 -A-90.000000 -m1 -s11.718750 -c1
norVax -ibell.wav -R48000.000000 -t0.010000 -T0.300000 -w0.050000 -f0.085333 -P2 -L1 -l2.000000 -a-80.000000 -A-96.000000 -m0 -s23.437500 -c0 -pbell.wav.e0 -M1 -e0 -S11.718750 -b12.000000 -B5.000000
norVax -ibell.wav -R48000.000000 -t0.500000 -T0.750000 -w0.200000 -f0.341333 -P0 -L3 -l2.500000 -a-60.000000 -A-100.000000 -m1 -s5.859375 -c2 -pbell.wav.m1 -M0 -e1 -V -S0.500000 -b20.000000 -B5.000000
norVax -ibell.wav -R48000.000000 -t0.050000 -T0.100000 -w0.042667 -f0.042667 -P1 -L32 -l0.000000 -a-75.500000 -A-95.250000 -m1 -s46.875000 -c5 -pbell.wav.m2 -M1 -e2 -V -S23.437500 -b8.500000 -B33.299999

model_size 3
   1        440.000        -20.000 (0.100)           12.5    0    0
   2        880.250        -35.500 (0.017)           3.22    1    0
   3       1320.000        -41.250 (0.009)       1.23e+03   -1    0

